// SPDX-License-Identifier: MIT
// The real program on a pseudo-terminal, its screen read through a
// terminal emulator (libvterm): three ends of a run, each handing the
// terminal back exactly as it was found.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "program_process.h"

namespace {

// One run of the program on a pseudo-terminal of 25 x 80: standard input,
// output and error all the terminal, as a shell starts it.
testing_support::ProgramProcess::Setup onTerminal(const char* path) {
  testing_support::ProgramProcess::Setup setup;
  setup.path = path;
  setup.terminalInput = setup.terminalOutput = setup.terminalError = true;
  return setup;
}

// A run of the program on the terminal, as the tests below use it.
class ProgramRun {
 public:
  explicit ProgramRun(const char* path) : process_(onTerminal(path)) {}

  termios mode() const { return terminal().mode(); }
  const termios& modeBefore() const { return terminal().modeBefore(); }
  void type(std::string_view bytes) { process_.send(bytes); }
  std::string screenText() const { return terminal().screenText(); }
  std::uint32_t charAt(int row, int column) const { return terminal().charAt(row, column); }
  std::string rowText(int row) const { return terminal().rowText(row); }
  bool waitForScreen(std::string_view text, int seconds = 10) {
    return process_.terminal().waitForScreen(text, seconds * 1000);
  }
  std::string output() const { return process_.output(); }
  void sendSignal(int signal) { process_.signal(signal); }
  // The exit status (128 + N for signal N), or -1 when the program did not
  // end in time.
  int waitForExit(int seconds = 10) {
    const int status = process_.wait(seconds);
    process_.terminal().settle(100);  // the last output
    return status;
  }

 private:
  const testing_support::PseudoTerminal& terminal() const { return process_.terminal(); }
  testing_support::ProgramProcess process_;
};

// `signal`: the signal the program must have died by, 0 for an exit with
// status 0.
void expectHandedBack(ProgramRun& run, int status, int signal = 0) {
  EXPECT_EQ(signal == 0 ? 0 : 128 + signal, status);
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
  if (!run.waitForScreen("実行します (y/n)? "))
    return ::testing::AssertionFailure() << run.screenText();
  run.type("y\r");
  if (!run.waitForScreen("Stop by How minites 1~10 ? ")) {
    return ::testing::AssertionFailure() << run.screenText();
  }
  run.type(std::string(minutes) + "\r");
  if (!run.waitForScreen("運動ベクトルの角度。"))
    return ::testing::AssertionFailure() << run.screenText();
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
  // The directions whose cells show no dots yet.
  auto missing = [&] {
    std::vector<int> without;
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const auto [row, column] = cellOf(119.8, degrees);
      bool dots = false;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          dots = dots || isBraille(run.charAt(row + dr, column + dc));
        }
      }
      if (!dots) without.push_back(degrees);
    }
    return without;
  };
  // A revolution takes about 11 600 passes: well under a second on an idle
  // machine, longer on a loaded one, so the ring is looked for again until
  // it is whole or ten seconds have gone.
  std::vector<int> gaps;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    gaps = missing();
  } while (!gaps.empty() && std::chrono::steady_clock::now() < deadline);
  const std::string screen = run.screenText();
  for (const int degrees : gaps)
    ADD_FAILURE() << "no dots at " << degrees << " degrees\n" << screen;
  // Halfway to the Sun and well outside the ring, away from the axes:
  // nothing.
  for (int degrees = 105; degrees < 360; degrees += 90) {
    for (double radius : {60.0, 175.0}) {
      const auto [row, column] = cellOf(radius, degrees);
      EXPECT_EQ(run.charAt(row, column), static_cast<std::uint32_t>(' '))
          << degrees << " degrees, radius " << radius << "\n"
          << screen;
    }
  }
  EXPECT_NE(std::string::npos, run.rowText(25).find("Unit of time 1/ 32 day")) << screen;
  run.sendSignal(SIGTERM);
  expectHandedBack(run, run.waitForExit(), SIGTERM);
}
