// SPDX-License-Identifier: MIT
// What the ways-out and hostile-conditions tests look for in a run of the
// program as a job (job_run.h): the terminal handed back as it was found
// (its modes, the bytes that end the hand-back, an empty main screen), the
// end a run was meant to have, and the dialogue up to the main loop.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "job_run.h"

namespace testing_support {

// The bytes that end every hand-back: default colours, cursor shown, the
// screen cleared (for a terminal without an alternate screen), the main
// screen back (the crash restore writes the same, after ending a cut
// frame).
inline constexpr std::string_view kRestoreTail = "\x1b[0m\x1b[?25h\x1b[2J\x1b[H\x1b[?1049l";
inline constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
// The kitty image's deletion, as the display sends it.
inline constexpr std::string_view kKittyDelete = "\x1b_Ga=d,d=I,i=6401,q=2\x1b\\";

// The terminal's modes are as they were found, field by field.
inline void expectModesAsFound(JobRun& run, const std::string& context) {
  const termios after = run.mode();
  const termios& before = run.modeBefore();
  EXPECT_EQ(before.c_iflag, after.c_iflag) << context;
  EXPECT_EQ(before.c_oflag, after.c_oflag) << context;
  EXPECT_EQ(before.c_cflag, after.c_cflag) << context;
  EXPECT_EQ(before.c_lflag, after.c_lflag) << context;
  EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc)) << context;
}

// The terminal is as it was found: the same modes, the hand-back bytes
// last (when anything was taken over at all), the main screen shown and
// as empty as it was.
inline void expectTerminalAsFound(JobRun& run, const std::string& context) {
  expectModesAsFound(run, context);
  const termios after = run.mode();
  const termios& before = run.modeBefore();
  EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after)) << context;
  EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after)) << context;
  const std::string out = run.output();
  if (!out.empty()) {
    EXPECT_TRUE(out.ends_with(kRestoreTail))
        << context << ": the output ends with "
        << testing::PrintToString(out.substr(out.size() > 40 ? out.size() - 40 : 0));
  }
  EXPECT_EQ(std::string::npos, run.screenText().find_first_not_of(" \n")) << context << "\n"
                                                                          << run.screenText();
}

inline void expectEnd(JobRun& run, int status, int signal, const std::string& context) {
  if (signal == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << context << ": " << describe(status);
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << context << ": " << describe(status) << ", wanted " << strsignal(signal);
  }
  expectTerminalAsFound(run, context);
}

// The program's questions and its key wait, as the screen shows them.
inline const std::string kRunQuestion = "実行します (y/n)? ";
inline const std::string kMinutesQuestion = "Stop by How minites 1~10 ? ";
inline const std::string kAngleQuestion = "運動ベクトルの角度。";
inline const std::string kSpeedQuestion = "運動ベクトルの速さ。";
inline const std::string kDistanceQuestion = "太陽からの距離。";
inline const std::string kKeyRequest = "何かキーを押してください";
inline const std::string kStopQuestion = "Are you want to stop now(y/n)?";

// Answers the questions up to the main loop (a circular orbit, which runs
// for ever); false when a question did not come.
inline bool startTheLoop(JobRun& run, int minutes = 1) {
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

inline void answerKeyWait(JobRun& run) {
  ASSERT_TRUE(run.waitForScreen(kKeyRequest)) << run.screenText();
  // The key wait pauses, then drops what was typed.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  run.type("x");
}

}  // namespace testing_support
