// Every way out of a run of the real program hands the terminal back as it
// was found: the ends of the run, the ending signals, crashes, an output
// that goes away, a suspend from outside and the continue after it, and a
// signal at a random moment of the dialogue or the main loop.
//
// The program runs as a job of its own on a pseudo-terminal: a forked
// child acts as the shell (the session leader, which owns the terminal)
// and starts the program in its own process group as the foreground job,
// because a session leader's SIGTSTP is discarded. The child only moves
// the foreground back and forth as a shell does; it never touches the
// terminal's modes, so whatever the program leaves is what the test sees.
//
// A few runs of each way out by default; ORBIT_WAYS_OUT_RUNS=20 gives 20
// of each and ten times as many with a random signal (and the stop
// question's end, which takes a minute, once per run in parallel).
#include <fcntl.h>
#include <gtest/gtest.h>

#include "utf8_text.h"
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The bytes that end every hand-back: a cut frame ended, default colours,
// cursor shown, the screen cleared (for a terminal without an alternate
// screen), the main screen back; the crash restore writes the same.
constexpr std::string_view kRestoreTail = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[2J\x1b[H\x1b[?1049l";
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";

int runsPerWay() {
  const char* v = std::getenv("ORBIT_WAYS_OUT_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 2;
}
bool fullCount() { return std::getenv("ORBIT_WAYS_OUT_RUNS") != nullptr; }

using testing_support::utf8;

// What the job's shell reports.
struct Event {
  char kind = 0;  // 'p' started (value: pid), 's' stopped (signal), 'x' ended (wait status)
  int value = 0;
};

// Descriptors and forks of concurrent runs are made one at a time, so that
// no child inherits another run's terminal between its creation and the
// moment it is marked close-on-exec.
std::mutex forkMutex;

// The job's shell, in the forked child: only async-signal-safe calls, as
// the test process has threads. Descriptors 3, 4 and 5 are the terminal,
// the event pipe and the command pipe.
[[noreturn]] void jobShell(const char* path, char* const* envp) {
  setsid();
  if (ioctl(3, TIOCSCTTY, 0) != 0) _exit(120);
  // As a shell: job-control signals ignored, and a hang-up survived so
  // that the end can still be reported.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    sigaction(s, &ignore, nullptr);
  }
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) _exit(121);
  const pid_t program = fork();
  if (program < 0) _exit(122);
  if (program == 0) {
    setpgid(0, 0);
    tcsetpgrp(3, getpid());  // SIGTTOU is still ignored here
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
      sigaction(s, &dfl, nullptr);
    }
    // No core files from the crash runs.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(3, 0);
    dup2(3, 1);
    dup2(3, 2);
    close(3);
    close(4);
    close(5);
    close(started[0]);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    execve(path, argv, envp);
    _exit(127);
  }
  close(started[1]);
  setpgid(program, program);
  tcsetpgrp(3, program);
  // Reported once the program runs (the pipe closes on exec), so that no
  // signal reaches the child before its dispositions are the program's.
  char byte;
  while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  auto report = [](char kind, int value) {
    Event e;
    e.kind = kind;
    e.value = value;
    [[maybe_unused]] const ssize_t n = write(4, &e, sizeof e);
  };
  report('p', program);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(program, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      _exit(123);
    }
    if (WIFSTOPPED(status)) {
      // The terminal back to the shell, as a shell does; then wait for
      // the test to say "fg".
      tcsetpgrp(3, getpgrp());
      report('s', WSTOPSIG(status));
      char command = 0;
      if (read(5, &command, 1) != 1) _exit(124);
      tcsetpgrp(3, program);
      kill(-program, SIGCONT);
      continue;
    }
    report('x', status);
    _exit(0);
  }
}

// One run of the program as a job on a pseudo-terminal of 25 x 80, its
// output read through a terminal emulator.
class JobRun {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  explicit JobRun(const char* path) {
    // The environment for the program: the terminal display, whatever
    // graphical display the machine has.
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("TERM=")) {
        continue;
      }
      env_.emplace_back(v);
    }
    env_.emplace_back("TERM=xterm-256color");
    for (std::string& s : env_) envp_.push_back(s.data());
    envp_.push_back(nullptr);

    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    std::lock_guard<std::mutex> lock(forkMutex);
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    modeBefore_ = mode();
    int events[2];
    int commands[2];
    if (pipe2(events, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    shell_ = fork();
    if (shell_ == 0) {
      // Only this run's descriptors, at 3, 4 and 5.
      const int t = fcntl(slave_, F_DUPFD, 10);
      const int ev = fcntl(events[1], F_DUPFD, 10);
      const int co = fcntl(commands[0], F_DUPFD, 10);
      dup2(t, 3);
      dup2(ev, 4);
      dup2(co, 5);
      close_range(6, ~0U, 0);
      jobShell(path, envp_.data());
    }
    close(events[1]);
    close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
    if (shell_ < 0) throw std::runtime_error("fork");
    reader_ = std::thread([this] { readLoop(); });
    const Event started = nextEvent(10'000);
    if (started.kind != 'p') throw std::runtime_error("the program did not start");
    program_ = started.value;
  }
  ~JobRun() {
    if (!ended_ && program_ > 0) {
      kill(-program_, SIGKILL);
      kill(-program_, SIGCONT);
    }
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    vterm_free(vt_);
    if (master_ >= 0) close(master_);
    close(slave_);
    close(events_);
    close(commands_);
  }
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  termios mode() const {
    termios t;
    std::memset(&t, 0, sizeof t);
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& modeBefore() const { return modeBefore_; }

  void type(std::string_view bytes) {
    if (master_ < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  void sendSignal(int signal) { ::kill(program_, signal); }
  // The shell's "fg".
  void resume() {
    const char c = 'c';
    [[maybe_unused]] const ssize_t n = ::write(commands_, &c, 1);
  }
  // The terminal hangs up: the test's side is closed.
  void closeMaster() {
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    close(master_);
    master_ = -1;
  }

  // The next report of the job's shell, or kind 0 after `ms`.
  Event nextEvent(int ms) {
    const auto end = Clock::now() + milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
      if (left < 0) return {};
      pollfd p{events_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return {};
      Event e;
      if (read(events_, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return {};
      if (e.kind == 'x') {
        ended_ = true;
        status_ = e.value;
      }
      return e;
    }
  }
  // The wait status, or -1 when the program did not end in time.
  int waitForEnd(int ms = 10'000) {
    while (!ended_) {
      const Event e = nextEvent(ms);
      if (e.kind == 0) return -1;
      if (e.kind == 's') {
        ADD_FAILURE() << "stopped by signal " << e.value << " while an end was awaited";
        resume();
      }
    }
    settleOutput();
    return status_;
  }
  bool ended() const { return ended_; }
  // Waits until no output has come for a while (the last bytes are in),
  // or half a second while the loop keeps drawing.
  void settleOutput() {
    std::size_t size = output().size();
    const auto end = Clock::now() + milliseconds(500);
    for (int quiet = 0; quiet < 5 && Clock::now() < end;) {
      std::this_thread::sleep_for(milliseconds(20));
      const std::size_t now = output().size();
      quiet = now == size ? quiet + 1 : 0;
      size = now;
    }
  }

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
  // Waits for `needle` in the output after `from`.
  bool waitForOutput(std::string_view needle, std::size_t from, int ms = 5'000) {
    const auto end = Clock::now() + milliseconds(ms);
    while (Clock::now() < end) {
      const std::string out = output();
      if (out.size() > from && out.find(needle, from) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  bool waitForScreen(std::string_view text, int ms = 10'000) {
    const auto end = Clock::now() + milliseconds(ms);
    while (Clock::now() < end) {
      if (screenText().find(text) != std::string::npos) return true;
      if (ended_) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void readLoop() {
    char buffer[8192];
    while (!stop_.load()) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) != 1) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::sleep_for(milliseconds(5));
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    }
  }

  std::vector<std::string> env_;
  std::vector<char*> envp_;
  int master_ = -1;
  int slave_ = -1;
  int events_ = -1;
  int commands_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  int status_ = -1;
  termios modeBefore_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

std::string describe(int status) {
  if (status == -1) return "no end in time";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The terminal is as it was found: the same modes, the hand-back bytes
// last (when anything was taken over at all), the main screen shown and
// as empty as it was.
void expectTerminalAsFound(JobRun& run, const std::string& context) {
  const termios after = run.mode();
  const termios& before = run.modeBefore();
  EXPECT_EQ(before.c_iflag, after.c_iflag) << context;
  EXPECT_EQ(before.c_oflag, after.c_oflag) << context;
  EXPECT_EQ(before.c_cflag, after.c_cflag) << context;
  EXPECT_EQ(before.c_lflag, after.c_lflag) << context;
  EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc)) << context;
  EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after)) << context;
  EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after)) << context;
  const std::string out = run.output();
  if (!out.empty()) {
    EXPECT_TRUE(out.ends_with(kRestoreTail))
        << context << ": the output ends with "
        << testing::PrintToString(out.substr(out.size() > 40 ? out.size() - 40 : 0));
  }
  EXPECT_EQ(std::string::npos, run.screenText().find_first_not_of(" \n"))
      << context << "\n" << run.screenText();
}

void expectEnd(JobRun& run, int status, int signal, const std::string& context) {
  if (signal == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << context << ": " << describe(status);
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << context << ": " << describe(status) << ", wanted " << strsignal(signal);
  }
  expectTerminalAsFound(run, context);
}

const std::string kRunQuestion = "実行します (y/n)? ";
const std::string kMinutesQuestion = "Stop by How minites 1~10 ? ";
const std::string kAngleQuestion = "運動ベクトルの角度。";
const std::string kSpeedQuestion = "運動ベクトルの速さ。";
const std::string kDistanceQuestion = "太陽からの距離。";
const std::string kKeyRequest = "何かキーを押してください";
const std::string kStopQuestion = "Are you want to stop now(y/n)?";

// Answers the questions up to the main loop (a circular orbit, which runs
// for ever); false when a question did not come.
bool startTheLoop(JobRun& run, int minutes = 1) {
  if (!run.waitForScreen(kRunQuestion)) return false;
  run.type("y\r");
  if (!run.waitForScreen(kMinutesQuestion)) return false;
  run.type(std::to_string(minutes) + "\r");
  if (!run.waitForScreen(kAngleQuestion)) return false;
  run.type("0\r");
  if (!run.waitForScreen(kSpeedQuestion)) return false;
  run.type("1\r");
  if (!run.waitForScreen(kDistanceQuestion)) return false;
  run.type("1\r");
  return run.waitForScreen("days");
}

void answerKeyWait(JobRun& run) {
  ASSERT_TRUE(run.waitForScreen(kKeyRequest)) << run.screenText();
  // The key wait pauses, then drops what was typed.
  std::this_thread::sleep_for(milliseconds(700));
  run.type("x");
}

// Runs `body(index)` `count` times, a few at once.
void forEachRun(int count, const std::function<void(int)>& body, int atOnce = 4) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < atOnce; ++w) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) body(i);
    });
  }
  for (std::thread& t : workers) t.join();
}

// Where a signal is sent: at the first question (waiting for a key) or
// while the main loop runs.
enum class Moment { kQuestion, kLoop };

const char* nameOf(Moment m) { return m == Moment::kQuestion ? "at a question" : "in the loop"; }

bool reach(JobRun& run, Moment m) {
  if (m == Moment::kQuestion) return run.waitForScreen(kRunQuestion);
  if (!startTheLoop(run)) return false;
  std::this_thread::sleep_for(milliseconds(50));
  return true;
}

/*** The ends of a run ***/

TEST(WaysOut, TheEndsOfARunHandTheTerminalBack) {
  struct Case {
    const char* name;
    std::function<void(JobRun&)> drive;
  };
  const Case cases[] = {
      {"declined",
       [](JobRun& run) {
         ASSERT_TRUE(run.waitForScreen(kRunQuestion));
         run.type("n\r");
       }},
      {"break at a question",
       [](JobRun& run) {
         ASSERT_TRUE(run.waitForScreen(kRunQuestion));
         run.type("y\r");
         ASSERT_TRUE(run.waitForScreen(kMinutesQuestion));
         run.type("3\x03");
         answerKeyWait(run);
       }},
      {"error report",
       [](JobRun& run) {
         ASSERT_TRUE(run.waitForScreen(kRunQuestion));
         run.type("y\r");
         ASSERT_TRUE(run.waitForScreen(kMinutesQuestion));
         run.type("1\r");
         ASSERT_TRUE(run.waitForScreen(kAngleQuestion));
         run.type("0\r1\r0\r");  // distance 0: a division by zero
         answerKeyWait(run);
       }},
  };
  const int runs = runsPerWay();
  for (const Case& c : cases) {
    forEachRun(runs, [&](int i) {
      JobRun run(ORBFINE_PATH);
      c.drive(run);
      expectEnd(run, run.waitForEnd(), 0, std::string(c.name) + ", run " + std::to_string(i));
    });
  }
}

// The stop question comes a whole minute after the minutes question: the
// runs go side by side, and only one of them by default.
TEST(WaysOut, YesAtTheStopQuestionHandsTheTerminalBack) {
  // The first stop question comes a whole minute into the run: only the
  // full count waits for it (the answer's path itself is covered in
  // process, with a fake clock, and its hand-back by the other ends).
  if (!fullCount()) GTEST_SKIP() << "set ORBIT_WAYS_OUT_RUNS to wait a minute for the stop question";
  const int runs = runsPerWay();
  forEachRun(
      runs,
      [&](int i) {
        JobRun run(ORBFINE_PATH);
        ASSERT_TRUE(startTheLoop(run, 1)) << run.screenText();
        ASSERT_TRUE(run.waitForScreen(kStopQuestion, 75'000)) << run.screenText();
        run.type("y\r");
        expectEnd(run, run.waitForEnd(), 0, "stopped, run " + std::to_string(i));
      },
      runs);
}

/*** Signals ***/

// An ending signal and every crash signal: the terminal is handed back,
// then the process dies by the signal (the crash ones reach the same
// handler as a real fault does).
TEST(WaysOut, SignalsHandTheTerminalBackAndKillByTheSameSignal) {
  const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
  const int runs = runsPerWay();
  for (int signal : signals) {
    forEachRun(runs, [&](int i) {
      const Moment m = i % 2 == 0 ? Moment::kQuestion : Moment::kLoop;
      const std::string context =
          std::string(strsignal(signal)) + " " + nameOf(m) + ", run " + std::to_string(i);
      JobRun run(ORBFINE_PATH);
      ASSERT_TRUE(reach(run, m)) << context << "\n" << run.screenText();
      run.sendSignal(signal);
      expectEnd(run, run.waitForEnd(), signal, context);
    });
  }
}

/*** Output gone ***/

TEST(WaysOut, AHungUpTerminalEndsTheRunPromptly) {
  forEachRun(runsPerWay(), [&](int i) {
    const Moment m = i % 2 == 0 ? Moment::kQuestion : Moment::kLoop;
    const std::string context = std::string("hang-up ") + nameOf(m) + ", run " + std::to_string(i);
    JobRun run(ORBFINE_PATH);
    ASSERT_TRUE(reach(run, m)) << context;
    const auto start = Clock::now();
    run.closeMaster();
    const int status = run.waitForEnd(5'000);
    // EIO on the next read or frame: a quiet end, no second error.
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << context << ": " << describe(status);
    EXPECT_LT(Clock::now() - start, milliseconds(2000)) << context;
  });
}

/*** A transcript into a pipe that closes early ***/

// `ORBFINE < answers | head -c N`: the reader takes N bytes and goes. The
// run must end promptly, quietly and with status 0, whether it is writing
// a frame then or running the main loop, which writes nothing.
struct PipeRun {
  int status = -1;
  std::string errors;
  Clock::duration afterClose{};
};

PipeRun transcriptIntoAShortReader(std::size_t n) {
  int in[2];
  int out[2];
  int err[2];
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(forkMutex);
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execl(ORBFINE_PATH, ORBFINE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Into the main loop: a circular orbit.
  const std::string answers = "y\n1\n0\n1\n1\n";
  EXPECT_EQ(static_cast<ssize_t>(answers.size()), write(in[1], answers.data(), answers.size()));
  std::string got;
  char buffer[4096];
  while (got.size() < n) {
    const ssize_t r = read(out[0], buffer, std::min(sizeof buffer, n - got.size()));
    if (r <= 0) break;
    got.append(buffer, static_cast<std::size_t>(r));
  }
  EXPECT_EQ(n, got.size());
  close(out[0]);
  const auto closed = Clock::now();
  PipeRun result;
  const auto end = closed + milliseconds(5000);
  while (Clock::now() < end) {
    if (waitpid(pid, &result.status, WNOHANG) == pid) break;
    result.status = -1;
    std::this_thread::sleep_for(milliseconds(2));
  }
  result.afterClose = Clock::now() - closed;
  if (result.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(in[1]);
  for (ssize_t r; (r = read(err[0], buffer, sizeof buffer)) > 0;) {
    result.errors.append(buffer, static_cast<std::size_t>(r));
  }
  close(err[0]);
  return result;
}

TEST(WaysOut, ATranscriptIntoAPipeThatClosesEarlyEndsPromptlyAndQuietly) {
  // From nothing at all, through the first frames, to the last byte
  // before the loop (the frames up to the loop take about 4500 bytes).
  std::vector<std::size_t> sizes = {0, 1, 80, 81, 1000, 2500, 4000};
  std::mt19937 random(std::random_device{}());
  for (int i = fullCount() ? runsPerWay() : 0; i > 0; --i) {
    sizes.push_back(std::uniform_int_distribution<std::size_t>(0, 4400)(random));
  }
  forEachRun(static_cast<int>(sizes.size()), [&](int i) {
    const std::size_t n = sizes[static_cast<std::size_t>(i)];
    const PipeRun r = transcriptIntoAShortReader(n);
    EXPECT_TRUE(r.status != -1 && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
        << "N = " << n << ": " << describe(r.status);
    EXPECT_LT(r.afterClose, milliseconds(500)) << "N = " << n;
    EXPECT_EQ("", r.errors) << "N = " << n;
  });
}

/*** Suspend and continue ***/

// kill -TSTP: the terminal is handed back and the job stops; after "fg"
// the program takes the terminal over again and repaints everything.
void suspendAndContinue(JobRun& run, const std::string& context) {
  run.sendSignal(SIGTSTP);
  const Event stopped = run.nextEvent(5'000);
  ASSERT_EQ('s', stopped.kind) << context << ": no stop";
  run.settleOutput();
  expectTerminalAsFound(run, context + ", stopped");
  const std::size_t mark = run.output().size();
  run.resume();
  // Raw again, on the alternate screen, everything drawn afresh.
  const auto end = Clock::now() + milliseconds(5000);
  while (Clock::now() < end && (run.mode().c_lflag & ICANON) != 0) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(0u, run.mode().c_lflag & (ICANON | ECHO | ISIG)) << context;
  EXPECT_TRUE(run.waitForOutput(kEnterAlternate, mark)) << context;
  EXPECT_TRUE(run.waitForOutput("\x1b[2J", mark)) << context;
}

TEST(WaysOut, SuspendHandsTheTerminalBackAndContinueRepaints) {
  forEachRun(runsPerWay(), [&](int i) {
    const Moment m = i % 2 == 0 ? Moment::kQuestion : Moment::kLoop;
    const std::string context = std::string("suspend ") + nameOf(m) + ", run " + std::to_string(i);
    JobRun run(ORBFINE_PATH);
    ASSERT_TRUE(reach(run, m)) << context;
    suspendAndContinue(run, context);
    if (m == Moment::kQuestion) {
      // The whole screen is back: the question and the figure's caption.
      EXPECT_TRUE(run.waitForScreen(kRunQuestion, 2000)) << context << "\n" << run.screenText();
      EXPECT_TRUE(run.waitForScreen(kAngleQuestion, 2000)) << context << "\n" << run.screenText();
      // Typing goes on where it was; a second suspend works as the first.
      run.type("y\r");
      ASSERT_TRUE(run.waitForScreen(kMinutesQuestion)) << context;
      suspendAndContinue(run, context + ", again");
      EXPECT_TRUE(run.waitForScreen(kMinutesQuestion, 2000)) << context << "\n" << run.screenText();
      run.type("1\x03");
      answerKeyWait(run);
      expectEnd(run, run.waitForEnd(), 0, context);
    } else {
      EXPECT_TRUE(run.waitForScreen("Unit of time", 2000)) << context << "\n" << run.screenText();
      run.sendSignal(SIGTERM);
      expectEnd(run, run.waitForEnd(), SIGTERM, context);
    }
  });
}

TEST(WaysOut, CtrlZAtAQuestionIsAnOrdinaryKey) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion));
  run.type("\x1a\x1c");  // CTRL+Z and CTRL+\ are keys, not job control
  EXPECT_EQ(0, run.nextEvent(300).kind);
  run.type("n\r");
  expectEnd(run, run.waitForEnd(), 0, "CTRL+Z");
}

// An outside SIGSTOP gives no warning: the terminal stays taken, and after
// the continue the program takes it over again and repaints.
TEST(WaysOut, AnOutsideStopIsFollowedByARepaint) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(startTheLoop(run));
  run.sendSignal(SIGSTOP);
  ASSERT_EQ('s', run.nextEvent(5000).kind);
  run.settleOutput();
  const std::size_t mark = run.output().size();
  run.resume();
  EXPECT_TRUE(run.waitForOutput("\x1b[2J", mark));
  EXPECT_TRUE(run.waitForScreen("Unit of time", 2000)) << run.screenText();
  run.sendSignal(SIGTERM);
  expectEnd(run, run.waitForEnd(), SIGTERM, "outside stop");
}

/*** A signal at a random moment ***/

TEST(WaysOut, ASignalAtARandomMomentHandsTheTerminalBack) {
  const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                         SIGABRT, SIGBUS, SIGFPE,  SIGTSTP};
  const int runs = fullCount() ? 10 * runsPerWay() : 9;
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::printf("random moments: seed %u, %d runs\n", seed, runs);
  forEachRun(runs, [&](int i) {
    std::mt19937 random(seed + static_cast<unsigned>(i));
    const int signal = signals[(i + random()) % std::size(signals)];
    // From the start of the process, through the questions, into the loop.
    const int delayMs = std::uniform_int_distribution<int>(0, 700)(random);
    const std::string context = std::string(strsignal(signal)) + " after " +
                                std::to_string(delayMs) + " ms, run " + std::to_string(i) +
                                " (seed " + std::to_string(seed) + ")";
    JobRun run(ORBFINE_PATH);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
      std::this_thread::sleep_for(milliseconds(delayMs));
      run.sendSignal(signal);
      sent.store(true);
    });
    // The dialogue, as far as it gets before the signal.
    const std::string steps[][2] = {{kRunQuestion, "y\r"},      {kMinutesQuestion, "1\r"},
                                    {kAngleQuestion, "0\r"},    {kSpeedQuestion, "1\r"},
                                    {kDistanceQuestion, "1\r"}};
    for (const auto& step : steps) {
      while (!sent.load() && !run.waitForScreen(step[0], 20)) {
      }
      if (sent.load()) break;
      run.type(step[1]);
    }
    sender.join();
    if (signal == SIGTSTP) {
      const Event stopped = run.nextEvent(5'000);
      ASSERT_EQ('s', stopped.kind) << context;
      run.settleOutput();
      expectTerminalAsFound(run, context + ", stopped");
      run.resume();
      std::this_thread::sleep_for(milliseconds(100));
      run.sendSignal(SIGTERM);
      expectEnd(run, run.waitForEnd(), SIGTERM, context);
    } else {
      expectEnd(run, run.waitForEnd(), signal, context);
    }
  });
}

}  // namespace
