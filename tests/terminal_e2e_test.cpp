// The real program on a pseudo-terminal, its screen read through a
// terminal emulator (libvterm): three ends of a run, each handing the
// terminal back exactly as it was found.
#include <gtest/gtest.h>

#include "utf8_text.h"

#include <cmath>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

using testing_support::utf8;

// One run of the program on a pseudo-terminal of 25 x 80. The parent keeps
// the slave side open, so that the terminal's modes can be read before and
// after the run.
class ProgramRun {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  explicit ProgramRun(const char* path) {
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    modeBefore_ = mode();
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    pid_ = fork();
    if (pid_ == 0) {
      ::close(master_);
      // The terminal display, whatever graphical display the machine has.
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("TERM", "xterm-256color", 1);
      if (login_tty(slave_) != 0) _exit(127);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    reader_ = std::thread([this] { readLoop(); });
  }
  ~ProgramRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    vterm_free(vt_);
    ::close(master_);
    ::close(slave_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  termios mode() const {
    termios t;
    std::memset(&t, 0, sizeof t);
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& modeBefore() const { return modeBefore_; }

  void type(std::string_view bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(master_, bytes.data(), bytes.size()));
  }

  // The emulator's screen, row by row, as UTF-8.
  std::string screenText() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (cell.chars[0] == 0xFFFFFFFFu) continue;
        out += cell.chars[0] == 0 ? std::string(" ") : utf8(cell.chars[0]);
      }
      out += '\n';
    }
    return out;
  }
  // The character in one cell (rows and columns from 1).
  std::uint32_t charAt(int row, int column) {
    std::lock_guard<std::mutex> lock(mutex_);
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0];
  }
  // The text of one row (from 1), blanks kept.
  std::string rowText(int row) {
    std::string all = screenText();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = all.find('\n', start) + 1;
    return all.substr(start, all.find('\n', start) - start);
  }
  bool waitForScreen(std::string_view text, int seconds = 10) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (screenText().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

  void sendSignal(int signal) { ::kill(pid_, signal); }

  // The exit status, or -1 when the program did not exit in time.
  int waitForExit(int seconds = 10) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last output
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  void readLoop() {
    char buffer[8192];
    while (!stop_.load()) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) != 1) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios modeBefore_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

// `signal`: the signal the program must have died by, 0 for an exit with
// status 0.
void expectHandedBack(ProgramRun& run, int status, int signal = 0) {
  if (signal == 0) {
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(signal, WTERMSIG(status));
  }
  const termios after = run.mode();
  const termios& before = run.modeBefore();
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
  const std::string out = run.output();
  const std::string leave = "\x1b[?1049l";
  ASSERT_GE(out.size(), leave.size());
  EXPECT_EQ(leave, out.substr(out.size() - leave.size()));
  const std::size_t shown = out.rfind("\x1b[?25h");
  ASSERT_NE(std::string::npos, shown);
  EXPECT_GT(shown, out.rfind("\x1b[?25l"));
  EXPECT_NE(std::string::npos, out.rfind("\x1b[0m"));
  // The main screen is back, as empty as it was.
  EXPECT_EQ(std::string::npos, run.screenText().find_first_not_of(" \n"));
}

// The key wait pauses and then discards what was typed: the key that
// answers it comes after the pause.
void answerKeyWait(ProgramRun& run) {
  ASSERT_TRUE(run.waitForScreen("何かキーを押してください")) << run.screenText();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  run.type("x");
}

// Answers the opening questions and stops at the launch's first one.
::testing::AssertionResult reachLaunch(ProgramRun& run, const char* minutes) {
  if (!run.waitForScreen("実行します (y/n)? ")) return ::testing::AssertionFailure() << run.screenText();
  run.type("y\r");
  if (!run.waitForScreen("Stop by How minites 1~10 ? ")) {
    return ::testing::AssertionFailure() << run.screenText();
  }
  run.type(std::string(minutes) + "\r");
  if (!run.waitForScreen("運動ベクトルの角度。")) return ::testing::AssertionFailure() << run.screenText();
  return ::testing::AssertionSuccess();
}

TEST(TerminalEndToEnd, NoAtTheFirstQuestionEnds) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen("実行します (y/n)? ")) << run.screenText();
  // The intro figure's caption is on the screen with the question.
  EXPECT_NE(std::string::npos, run.screenText().find("運動ベクトルの角度。"));
  run.type("n\r");
  const int status = run.waitForExit();
  expectHandedBack(run, status);
}

TEST(TerminalEndToEnd, DistanceZeroReportsTheDivisionAndWaitsForAKey) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(reachLaunch(run, "1"));
  run.type("0\r");
  ASSERT_TRUE(run.waitForScreen("運動ベクトルの速さ。")) << run.screenText();
  run.type("1\r");
  ASSERT_TRUE(run.waitForScreen("太陽からの距離。")) << run.screenText();
  run.type("0\r");
  ASSERT_TRUE(run.waitForScreen("0 で除算しました(ERR=11)")) << run.screenText();
  EXPECT_NE(std::string::npos, run.screenText().find("module=ORBFINE  at address "));
  answerKeyWait(run);
  const int status = run.waitForExit();
  expectHandedBack(run, status);
}

TEST(TerminalEndToEnd, CtrlCAtTheMinutesQuestionBreaks) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen("実行します (y/n)? ")) << run.screenText();
  run.type("y\r");
  ASSERT_TRUE(run.waitForScreen("Stop by How minites 1~10 ? ")) << run.screenText();
  // CTRL+C is a key, not a signal: the run ends through its own path.
  run.type("12\x03");
  ASSERT_TRUE(run.waitForScreen("Stop by How minites 1~10 ? 12*Break*")) << run.screenText();
  answerKeyWait(run);
  const int status = run.waitForExit();
  expectHandedBack(run, status);
}

TEST(TerminalEndToEnd, TerminatingSignalHandsTheTerminalBackAndDiesByIt) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(reachLaunch(run, "1"));
  run.type("0\r1\r1\r");  // a circular orbit: the loop runs
  ASSERT_TRUE(run.waitForScreen("days")) << run.screenText();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string whileRunning = run.output();
  // The status line is repainted while the loop runs, at a bounded rate.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string later = run.output();
  std::size_t frames = 0;
  for (std::size_t at = later.find("\x1b[?2026h", whileRunning.size()); at != std::string::npos;
       at = later.find("\x1b[?2026h", at + 1)) {
    ++frames;
  }
  EXPECT_GE(frames, 5u);
  EXPECT_LE(frames, 40u);

  // SIGTERM while the loop runs: the terminal is handed back, then the
  // program dies by the signal.
  run.sendSignal(SIGTERM);
  const int status = run.waitForExit();
  expectHandedBack(run, status, SIGTERM);
}

}  // namespace

bool isBraille(std::uint32_t c) { return c >= 0x2800 && c <= 0x28FF; }

TEST(TerminalEndToEnd, CaptionsStandOnRows10And12OverTheFigure) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen("春分点の方向")) << run.screenText();
  const std::string row10 = run.rowText(10);
  const std::string row12 = run.rowText(12);
  EXPECT_NE(std::string::npos, row10.find("運動ベクトルの角度。"));
  EXPECT_NE(std::string::npos, row12.find("春分点の方向"));
  // The captions start at column 60.
  EXPECT_EQ(run.charAt(10, 60), 0x904Bu);  // 運
  EXPECT_EQ(run.charAt(12, 60), 0x6625u);  // 春
  // The upward half-axis at x = 320 is the left dot column of column 41.
  EXPECT_TRUE(isBraille(run.charAt(5, 41))) << run.screenText();
  run.type("n\r");
  expectHandedBack(run, run.waitForExit());
}

TEST(TerminalEndToEnd, AnEarthLikeLaunchShowsTheOrbitRingInBraille) {
  ProgramRun run(ORBFINE_PATH);
  ASSERT_TRUE(reachLaunch(run, "10"));
  run.type("0\r1\r1\r");
  ASSERT_TRUE(run.waitForScreen("days")) << run.screenText();
  // A revolution takes about 11 600 passes: well under a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string screen = run.screenText();
  // The ring of radius 120 pixels around (320, 200): x from 200 to 440
  // (columns 26 and 56), y from 80 to 320 (rows 6 and 21).
  // Every 15 degrees around it, the cell of the ring's pixel (or, where
  // the pixel lies on a cell's edge, a neighbour) shows braille dots.
  auto cellOf = [](double radius, double degrees) {
    const double a = degrees * 3.14159265358979 / 180;
    const int x = static_cast<int>(std::lround(320 + radius * std::cos(a)));
    const int y = static_cast<int>(std::lround(200 - radius * std::sin(a)));
    return std::pair<int, int>{y / 16 + 1, x / 8 + 1};
  };
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const auto [row, column] = cellOf(119.8, degrees);
    bool dots = false;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) dots = dots || isBraille(run.charAt(row + dr, column + dc));
    }
    EXPECT_TRUE(dots) << degrees << " degrees, row " << row << ", column " << column << "\n" << screen;
  }
  // Halfway to the Sun and well outside the ring, away from the axes:
  // nothing.
  for (int degrees = 105; degrees < 360; degrees += 90) {
    for (double radius : {60.0, 175.0}) {
      const auto [row, column] = cellOf(radius, degrees);
      EXPECT_EQ(run.charAt(row, column), static_cast<std::uint32_t>(' '))
          << degrees << " degrees, radius " << radius << "\n" << screen;
    }
  }
  EXPECT_NE(std::string::npos, run.rowText(25).find("Unit of time 1/ 32 day")) << screen;
  run.sendSignal(SIGTERM);
  expectHandedBack(run, run.waitForExit(), SIGTERM);
}
