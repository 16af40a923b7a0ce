// SPDX-License-Identifier: MIT
// Every way out of a run of the real program hands the terminal back as it
// was found: the ends of the run, the ending signals, crashes, an output
// that goes away, a suspend from outside and the continue after it, and a
// signal at a random moment of the dialogue or the main loop.
//
// The program runs as a job of its own on a pseudo-terminal, as a shell
// runs it (job_run.h).
//
// A few runs of each way out by default; ORBIT_WAYS_OUT_RUNS=20 gives 20
// of each and ten times as many with a random signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faketime.h"
#include "hand_back.h"
#include "job_run.h"

namespace {

using testing_support::libfaketimePath;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::answerKeyWait;
using testing_support::describe;
using testing_support::Event;
using testing_support::expectEnd;
using testing_support::expectTerminalAsFound;
using testing_support::forkMutex;
using testing_support::JobRun;
using testing_support::JobSetup;
using testing_support::kAngleQuestion;
using testing_support::kDistanceQuestion;
using testing_support::kEnterAlternate;
using testing_support::kKittyDelete;
using testing_support::kMinutesQuestion;
using testing_support::kRunQuestion;
using testing_support::kSpeedQuestion;
using testing_support::kStopQuestion;
using testing_support::startTheLoop;

int runsPerWay() {
  const char* v = std::getenv("ORBIT_WAYS_OUT_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 2;
}
bool fullCount() { return std::getenv("ORBIT_WAYS_OUT_RUNS") != nullptr; }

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
    JobSetup setup = {};
    int endWithinMs = 10'000;
  };
  JobSetup small;
  small.rows = 20;
  small.columns = 60;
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
      // The key wait cannot be seen behind the notice: CTRL+C acts at once.
      {"break at the too-small terminal's notice",
       [](JobRun& run) {
         ASSERT_TRUE(run.waitForScreen("make it larger")) << run.screenText();
         run.type("\x03");
       },
       small, 1500},
  };
  const int runs = runsPerWay();
  for (const Case& c : cases) {
    forEachRun(runs, [&](int i) {
      JobRun run(ORBFINE_PATH, c.setup);
      c.drive(run);
      expectEnd(run, run.waitForEnd(c.endWithinMs), 0,
                std::string(c.name) + ", run " + std::to_string(i));
    });
  }
}

// The stop question comes a whole minute after the minutes question took
// the time of day. The program's own real-time clock is put forward to
// bring it within seconds: libfaketime, preloaded, adds the offset its
// file gives (read again every second) to every reading of the real-time
// clock, and leaves the monotonic clock, and so the pace, as it is. The
// runs go side by side.
TEST(WaysOut, YesAtTheStopQuestionHandsTheTerminalBack) {
  const std::string faketime = libfaketimePath();
  ASSERT_NE(faketime, "") << "no libfaketime (Debian's libfaketime package)";
  const int runs = runsPerWay();
  forEachRun(
      runs,
      [&](int i) {
        const std::string context = "stopped, run " + std::to_string(i);
        char name[] = "/tmp/orbit-clock-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const std::string offsetFile = name;
        // Written whole under another name, then renamed: never read half.
        auto putForward = [&](const std::string& offset) {
          const std::string part = offsetFile + ".part";
          std::ofstream(part) << offset << "\n";
          ASSERT_EQ(std::rename(part.c_str(), offsetFile.c_str()), 0);
        };
        putForward("+0");
        JobSetup setup;
        setup.env = testing_support::faketimeEnvironment(faketime, offsetFile);
        // No later than the minutes question's answer takes the time.
        const auto beforeTheMinutes = Clock::now();
        JobRun run(ORBFINE_PATH, setup);
        ASSERT_TRUE(startTheLoop(run, 1)) << context << "\n" << run.screenText();
        // Forward by so much that the minute ends some 4 s from now, 3 s
        // at least after the offset is read: the question's second is not
        // jumped over.
        const double since = std::chrono::duration<double>(Clock::now() - beforeTheMinutes).count();
        const int forward = 56 - static_cast<int>(std::ceil(since));
        const auto forwarded = Clock::now();
        putForward("+" + std::to_string(forward));
        const bool asked = run.waitForScreen(kStopQuestion, 15'000);
        const double after = std::chrono::duration<double>(Clock::now() - forwarded).count();
        std::filesystem::remove(offsetFile);
        ASSERT_TRUE(asked) << context << ": no stop question " << after
                           << " s after the clock went " << forward << " s forward\n"
                           << run.screenText();
        run.type("y\r");
        expectEnd(run, run.waitForEnd(), 0, context);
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

// Started in the background of its terminal, the program is stopped
// (SIGTTOU) the moment it would take the terminal over. A terminating
// signal with the continue that follows it (as `timeout` sends them) ends
// it by that signal, the terminal untouched: it must not stop again on the
// next step of the take-over and wait there for ever.
TEST(WaysOut, AnEndWhileStoppedInTheBackgroundEndsTheRun) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    const std::string context = std::string(strsignal(signal)) + " in the background";
    JobSetup setup;
    setup.background = true;
    setup.shellTakesTerminalBack = false;
    JobRun run(ORBFINE_PATH, setup);
    const Event stop = run.nextEvent(5'000);
    ASSERT_EQ(stop.kind, 's') << context;
    EXPECT_EQ(stop.value, SIGTTOU) << context;
    run.sendSignal(signal);
    run.sendSignal(SIGCONT);
    Event next = run.nextEvent(3'000);
    EXPECT_EQ(next.kind, 'x') << context << ": stopped again by signal " << next.value;
    if (next.kind == 'x') {
      EXPECT_TRUE(WIFSIGNALED(next.value) && WTERMSIG(next.value) == signal)
          << context << ": " << describe(next.value);
    }
    const termios now = run.mode();
    const termios& before = run.modeBefore();
    EXPECT_TRUE(now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
                now.c_oflag == before.c_oflag)
        << context;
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

/*** The plane in pixels ***/

// A sixel image's start, as the display sends it (the kitty image's
// deletion is hand_back.h's).
constexpr std::string_view kSixelStart = "\x1bP0;1;0q";

// Every way out of a run in pixels leaves no picture behind: the kitty
// image deleted after the last of it was sent (the clear of the screen
// takes sixel images away), and the terminal as it was found. Shown in
// pixels by name (the pseudo-terminal answers nothing), and once with the
// terminal's answers.
TEST(WaysOut, RunsInPixelsLeaveNoPictureBehind) {
  struct Way {
    const char* name;
    int signal;  // the end's signal, 0 for an exit
    // Drives the run to its end; false when a step did not come.
    std::function<bool(JobRun&)> drive;
  };
  // Sixel shows the questions as pictures: the answers go in once the
  // terminal is quiet; row 25 (the status line) stays text on a terminal
  // of 25 rows.
  auto quietThenType = [](JobRun& run, const char* keys) {
    run.settleOutput();
    run.type(keys);
  };
  auto toTheLoop = [quietThenType](JobRun& run) {
    for (const char* answer : {"y\r", "1\r", "0\r", "1\r", "1\r"}) quietThenType(run, answer);
    return run.waitForScreen("days", 5000);
  };
  const Way ways[] = {
      {"declined", 0,
       [quietThenType](JobRun& run) {
         quietThenType(run, "n\r");
         return true;
       }},
      {"SIGTERM in the loop", SIGTERM,
       [toTheLoop](JobRun& run) {
         if (!toTheLoop(run)) return false;
         run.sendSignal(SIGTERM);
         return true;
       }},
      {"SIGINT at a question", SIGINT,
       [](JobRun& run) {
         run.settleOutput();
         run.sendSignal(SIGINT);
         return true;
       }},
      {"a crash in the loop", SIGSEGV,
       [toTheLoop](JobRun& run) {
         if (!toTheLoop(run)) return false;
         run.sendSignal(SIGSEGV);
         return true;
       }},
      {"suspended and continued", SIGTERM,
       [](JobRun& run) {
         run.settleOutput();
         run.sendSignal(SIGTSTP);
         if (run.nextEvent(5'000).kind != 's') return false;
         run.settleOutput();
         expectTerminalAsFound(run, "stopped");
         const std::size_t mark = run.output().size();
         run.resume();
         // The picture comes back whole.
         if (!run.waitForOutput("\x1b_Ga=T", mark, 3000) &&
             !run.waitForOutput(kSixelStart, mark, 3000)) {
           return false;
         }
         run.settleOutput();
         run.sendSignal(SIGTERM);
         return true;
       }},
  };
  for (const char* graphics : {"kitty", "sixel"}) {
    for (const Way& way : ways) {
      const std::string context = std::string(graphics) + ", " + way.name;
      JobSetup setup;
      setup.args = {std::string("--graphics=") + graphics};
      JobRun run(ORBFINE_PATH, setup);
      ASSERT_TRUE(run.waitForOutput(graphics[0] == 'k' ? "\x1b_Ga=T" : kSixelStart, 0)) << context;
      ASSERT_TRUE(way.drive(run)) << context << "\n" << run.screenText();
      expectEnd(run, run.waitForEnd(), way.signal, context);
      const std::string out = run.output();
      if (graphics[0] == 'k') {
        const std::size_t deleted = out.rfind(kKittyDelete);
        ASSERT_NE(std::string::npos, deleted) << context;
        EXPECT_GT(deleted, out.rfind("\x1b_Ga=T")) << context;
        const std::size_t edit = out.rfind("\x1b_Ga=f");
        if (edit != std::string::npos) {
          EXPECT_GT(deleted, edit) << context;
        }
      } else {
        EXPECT_GT(out.rfind("\x1b[2J"), out.rfind(kSixelStart)) << context;
      }
    }
  }
}

// The terminal answers the questions as kitty does: the run switches to
// the image, the answers are no keys, and the end deletes the image.
TEST(WaysOut, ATerminalThatAnswersGetsItsPictureTakenAwayAtTheEnd) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForOutput("\x1b[16t\x1b[c", 0));
  ASSERT_TRUE(run.waitForScreen(kRunQuestion));
  const std::size_t mark = run.output().size();
  run.type("\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;22c");
  ASSERT_TRUE(run.waitForOutput("\x1b_Ga=T", mark));
  // Nothing was typed: the entry is still empty and waits.
  run.settleOutput();
  EXPECT_EQ(kRunQuestion, run.screenText().substr(0, kRunQuestion.size()));
  EXPECT_EQ(std::string::npos, run.screenText().find("Gi=31")) << run.screenText();
  run.type("n\r");
  expectEnd(run, run.waitForEnd(), 0, "kitty answered");
  const std::string out = run.output();
  EXPECT_GT(out.rfind(kKittyDelete), out.rfind("\x1b_Ga=T"));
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
    const std::string steps[][2] = {{kRunQuestion, "y\r"},
                                    {kMinutesQuestion, "1\r"},
                                    {kAngleQuestion, "0\r"},
                                    {kSpeedQuestion, "1\r"},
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
