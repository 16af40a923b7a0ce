// SPDX-License-Identifier: MIT
// Everyday hostile conditions, a table. Each row: the real program under a
// condition it meets in everyday use (a stale DISPLAY, closed or blocked or
// non-blocking descriptors, signals ignored or in a hurry, floods, themes,
// terminals without an alternate screen), checked for the sound behaviour,
// with the terminal's modes compared before and after (hand_back.h). It
// runs as a job on a pseudo-terminal (job_run.h), its standard input and
// output the terminal, pipes, files or closed. A row prints what it
// measured:
//   build/orbit_tests --gtest_filter='*HostileConditions*'
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "displays/locale_text.h"
#include "displays/picture/picture.h"
#include "faketime.h"
#include "hand_back.h"
#include "job_run.h"
#include "pipes.h"
#include "proc_files.h"
#include "program_process.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::answerKeyWait;
using testing_support::describe;
using testing_support::descriptorTarget;
using testing_support::Drain;
using testing_support::Event;
using testing_support::expectModesAsFound;
using testing_support::expectTerminalAsFound;
using testing_support::Feed;
using testing_support::JobRun;
using testing_support::JobSetup;
using testing_support::kAngleQuestion;
using testing_support::kClosed;
using testing_support::kEnterAlternate;
using testing_support::kKittyDelete;
using testing_support::kMinutesQuestion;
using testing_support::kRestoreTail;
using testing_support::kRunQuestion;
using testing_support::kStopQuestion;
using testing_support::peakMemoryKiB;
using testing_support::Pipe;
using testing_support::processState;
using testing_support::procFile;
using testing_support::ProgramProcess;
using testing_support::sleepsInWrite;
using testing_support::startTheLoop;
using testing_support::waitBlockedInWrite;
using testing_support::XServer;

// The sanitizers' build runs the same rows several times slower: the
// rates it must reach are lowered by this much (the real build is held to
// the full ones).
// Its memory grows too (shadow memory, freed blocks held in quarantine):
// the bounds of peak memory are raised by this much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSanitizerSlowdown = 10.0;
constexpr long kSanitizerMemory = 4;
#else
constexpr double kSanitizerSlowdown = 1.0;
constexpr long kSanitizerMemory = 1;
#endif

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
double msSince(Clock::time_point t) { return msBetween(t, Clock::now()); }

std::string fixed(double value, int decimals = 1) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::size_t countOf(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Answers that make one transcript frame after another: "y", then
// `refusals` minutes that are refused and asked again; the end of input
// then ends the run as a break.
std::string manyQuestions(int refusals) {
  std::string answers = "y\n";
  for (int i = 0; i < refusals; ++i) answers += "x\n";
  return answers;
}

const std::string kLoopAnswers = "y\n1\n0\n1\n1\n";  // into the main loop, a circular orbit

// The end a row expects, as wait status tests.
bool exitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool killedBy(int status, int signal) {
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// A display number no X server uses; tests that run at the same time (each
// a process of its own) start looking at different numbers.
int freeDisplayNumber() {
  const int first = 400 + static_cast<int>(getpid() % 1000) * 4;
  for (int n = first; n < first + 4000; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0) return n;
  }
  return first;
}

// A folder of the test's own, removed after it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/orbit-hostile-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // The names in it starting with `prefix`.
  std::vector<std::string> namesStartingWith(std::string_view prefix) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }

 private:
  std::string path_;
};

// 1. A DISPLAY (and a WAYLAND_DISPLAY) that names no server: the terminal
// at once, and nothing printed by the search for a desktop.
void staleDisplay(std::string& figure, bool wayland) {
  const int display = freeDisplayNumber();
  JobSetup setup;
  setup.env = {"DISPLAY=:" + std::to_string(display)};
  if (wayland) setup.env.push_back("WAYLAND_DISPLAY=wayland-stale-" + std::to_string(display));
  setup.unset = {"XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  const auto start = Clock::now();
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion, 3000)) << run.screenText();
  const double shown = msSince(start);
  EXPECT_LT(shown, 1000.0);
  EXPECT_EQ(0u, run.mode().c_lflag & ICANON) << "the terminal is the keyboard";
  run.type("n\r");
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectTerminalAsFound(run, "stale display");
  EXPECT_EQ(std::string::npos, run.output().find("XDG_RUNTIME_DIR"));
  EXPECT_EQ(std::string::npos, run.output().find("error"));
  figure = "the terminal's first question after " + fixed(shown) + " ms, nothing else printed";
}

// 2. Standard input or output closed at start: /dev/null in its place.
void closedInput(std::string& figure) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  JobSetup setup;
  setup.input = kClosed;
  setup.output = null;
  const auto start = Clock::now();
  JobRun run(ORBFINE_PATH, setup);
  ::close(null);
  const int status = run.waitForEnd(3000);
  const double took = msBetween(start, run.endedAt());
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectModesAsFound(run, "input closed");
  EXPECT_EQ("", run.output());
  figure = "<&- >/dev/null: ended as at the end of input after " + fixed(took) + " ms, " +
           describe(status);
}

void closedOutput(std::string& figure) {
  Pipe input;
  JobSetup setup;
  setup.input = input.read;
  setup.output = kClosed;
  JobRun run(ORBFINE_PATH, setup);
  // At the first question, waiting for input: what are its descriptors?
  std::this_thread::sleep_for(milliseconds(300));
  const std::string out = descriptorTarget(run.pid(), 1);
  const std::string in = descriptorTarget(run.pid(), 0);
  EXPECT_EQ("/dev/null", out);
  EXPECT_TRUE(in.starts_with("pipe:")) << in;
  EXPECT_FALSE(run.ended());
  input.closeWrite();
  const int status = run.waitForEnd(3000);
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectModesAsFound(run, "output closed");
  EXPECT_EQ("", run.output());
  figure = ">&-: standard output on " + out + ", " + describe(status);
}

// 3. Input from a slow producer, the terminal only shows the run: its
// signal keys still work.
void slowProducer(std::string& figure) {
  Pipe input;
  JobSetup setup;
  setup.input = input.read;
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  // CTRL+Z suspends, "fg" continues with the picture back.
  run.type("\x1a");
  const Event stopped = run.nextEvent(3000);
  ASSERT_EQ('s', stopped.kind) << "CTRL+Z did not suspend";
  run.settleOutput();
  expectTerminalAsFound(run, "suspended by CTRL+Z");
  run.resume();
  EXPECT_TRUE(run.waitForScreen(kRunQuestion, 3000)) << run.screenText();
  // CTRL+C ends the run as SIGINT does.
  const auto typed = Clock::now();
  run.type("\x03");
  const int status = run.waitForEnd(3000);
  const double took = msBetween(typed, run.endedAt());
  EXPECT_TRUE(killedBy(status, SIGINT)) << describe(status);
  EXPECT_LT(took, 1000.0);
  expectTerminalAsFound(run, "CTRL+C");
  figure = "CTRL+Z suspended and fg continued; CTRL+C ended it in " + fixed(took) + " ms, " +
           describe(status);
}

// 4. An ending signal while a write is blocked ends the run within 100 ms.
void signalWhileTranscriptBlocked(std::string& figure) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    Pipe input;
    Pipe output;  // never read
    JobSetup setup;
    setup.input = input.read;
    setup.output = output.write;
    JobRun run(ORBFINE_PATH, setup);
    Feed feed(input.write, manyQuestions(400), false);
    ASSERT_TRUE(waitBlockedInWrite(run.pid())) << procFile(run.pid(), "wchan");
    const auto sent = Clock::now();
    run.sendSignal(signal);
    const int status = run.waitForEnd(3000);
    const double took = msBetween(sent, run.endedAt());
    EXPECT_TRUE(killedBy(status, signal)) << strsignal(signal) << ": " << describe(status);
    EXPECT_LT(took, 100.0) << strsignal(signal);
    expectModesAsFound(run, "transcript blocked");
    input.closeWrite();
    figure += std::string(figure.empty() ? "" : ", ") + "pipe " + strsignal(signal) + " " +
              fixed(took) + " ms";
  }
}

void signalWhileTerminalBlocked(std::string& figure) {
  // In braille, and in kitty's pixels, whose whole repaints are large
  // images (a frame cut in the middle of one, its string ended first).
  for (const std::string graphics : {"", "--graphics=kitty"})
    for (int signal : {SIGTERM, SIGHUP}) {
      JobSetup setup;
      if (!graphics.empty()) setup.args = {graphics};
      JobRun run(ORBFINE_PATH, setup);
      ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
      // The terminal's reader stalls; resizes make whole repaints until the
      // terminal's buffers are full.
      run.stallReading(true);
      for (int i = 0; i < 400 && !sleepsInWrite(run.pid()); ++i) {
        run.resize(25 + i % 2, 80);
        std::this_thread::sleep_for(milliseconds(2));
      }
      ASSERT_TRUE(waitBlockedInWrite(run.pid(), 2000)) << procFile(run.pid(), "wchan");
      const auto sent = Clock::now();
      run.sendSignal(signal);
      const int status = run.waitForEnd(3000);
      const double took = msBetween(sent, run.endedAt());
      EXPECT_TRUE(killedBy(status, signal)) << strsignal(signal) << ": " << describe(status);
      EXPECT_LT(took, 100.0) << strsignal(signal);
      // Once read again, the terminal shows the hand-back after the cut frame,
      // which it ends (a few bytes still had room; when none have, they are
      // given up).
      run.stallReading(false);
      run.settleOutput();
      expectTerminalAsFound(run, std::string("terminal blocked, ") + strsignal(signal));
      EXPECT_TRUE(run.output().ends_with(std::string("\x1b[?2026l") + std::string(kRestoreTail)))
          << strsignal(signal);
      if (!graphics.empty()) {
        const std::string out = run.output();
        EXPECT_GT(out.rfind(std::string("\x1b\\") + std::string(kKittyDelete)),
                  out.rfind("\x1b_Ga=T"))
            << strsignal(signal) << ": the image deleted after its last part";
      }
      figure += std::string(figure.empty() ? "" : ", ") +
                (graphics.empty() ? "terminal " : "kitty ") + strsignal(signal) + " " +
                fixed(took) + " ms";
    }
}

// 5. A signal ignored at start stays ignored.
void ignoredSignals(std::string& figure) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP}) {
    const std::string name = strsignal(signal);
    JobSetup setup;
    setup.ignored = {signal};
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << name;
    run.sendSignal(signal);
    const Event e = run.nextEvent(300);
    EXPECT_EQ(0, e.kind) << name << " ignored, yet: " << e.kind << " " << describe(e.value);
    if (e.kind == 's') run.resume();
    run.type("n\r");
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << name << ": " << describe(status);
    expectTerminalAsFound(run, name + " ignored");
  }
  // nohup with redirected input and output, in the main loop.
  Pipe input;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  JobSetup setup;
  setup.input = input.read;
  setup.output = null;
  setup.ignored = {SIGHUP};
  JobRun run(ORBFINE_PATH, setup);
  ::close(null);
  Feed feed(input.write, kLoopAnswers, false);
  std::this_thread::sleep_for(milliseconds(200));
  run.sendSignal(SIGHUP);
  EXPECT_EQ(0, run.nextEvent(300).kind) << "nohup";
  run.sendSignal(SIGTERM);
  const int status = run.waitForEnd();
  EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
  figure =
      "HUP, INT, QUIT, TERM, TSTP ignored at start: each sent, the run went on; nohup in the "
      "loop went on";
}

// 6. A non-blocking standard output whose reader starts late: all of it.
void nonBlockingOutput(std::string& figure) {
  const std::string answers = manyQuestions(200);
  auto transcript = [&](bool nonBlocking, int readerDelayMs, int& status) {
    Pipe input;
    Pipe output(nonBlocking ? O_NONBLOCK : 0);
    JobSetup setup;
    setup.input = input.read;
    setup.output = output.write;
    JobRun run(ORBFINE_PATH, setup);
    output.closeWrite();
    Drain drain(output.read, readerDelayMs);
    Feed feed(input.write, answers, true);  // then the end of input: a break
    input.write = -1;
    status = run.waitForEnd(10'000);
    return drain.all();
  };
  int plainStatus = -1;
  int nonBlockingStatus = -1;
  const std::string plain = transcript(false, 0, plainStatus);
  const std::string late = transcript(true, 500, nonBlockingStatus);
  EXPECT_TRUE(exitedWith(plainStatus, 0)) << describe(plainStatus);
  EXPECT_TRUE(exitedWith(nonBlockingStatus, 0)) << describe(nonBlockingStatus);
  EXPECT_GT(plain.size(), 200'000u);
  EXPECT_EQ(plain.size(), late.size());
  EXPECT_TRUE(plain == late);
  figure = std::to_string(late.size()) + " of " + std::to_string(plain.size()) +
           " bytes through a non-blocking pipe read from 500 ms on";
}

// 7. One very long line on redirected input: linear time, bounded memory,
// the first 255 bytes as the answer.
void longLine(std::string& figure) {
  auto run = [](std::size_t bytes, double& seconds, long& peakKb, std::size_t& entered) {
    peakKb = 0;
    Pipe input;
    Pipe output;
    JobSetup setup;
    setup.input = input.read;
    setup.output = output.write;
    const auto start = Clock::now();
    JobRun job(ORBFINE_PATH, setup);
    output.closeWrite();
    Drain drain(output.read);
    {
      Feed feed(input.write, std::string(bytes, 'a'), true);
      input.write = -1;  // the feed closes it
      // The peak is read while it runs: it only grows.
      const auto end = Clock::now() + std::chrono::seconds(120);
      while (!job.ended() && Clock::now() < end) {
        peakKb = std::max(peakKb, peakMemoryKiB(job.pid()));
        job.nextEvent(5);
      }
      const int status = job.waitForEnd(1);
      seconds = msBetween(start, job.endedAt()) / 1000.0;
      EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    }
    // The frame of the second question shows the answer to the first.
    const std::string transcript = drain.all();
    const std::string separator(80, '-');  // opens every frame
    const std::size_t second = transcript.find(separator, 1);
    const std::size_t third = transcript.find(separator, second + 1);
    entered = second == std::string::npos
                  ? 0
                  : countOf(transcript.substr(second, third - second), "a") -
                        countOf(transcript.substr(0, second), "a");
  };
  double baseSeconds = 0;
  long baseKb = 0;
  std::size_t baseEntered = 0;
  run(1000, baseSeconds, baseKb, baseEntered);
  EXPECT_EQ(255u, baseEntered);
  figure = "1 KB: " + fixed(baseSeconds, 2) + " s, " + fixed(baseKb / 1024.0) + " MiB";
  double seconds10 = 0;
  for (std::size_t mb : {10u, 30u, 100u}) {
    double seconds = 0;
    long kb = 0;
    std::size_t entered = 0;
    run(mb << 20, seconds, kb, entered);
    EXPECT_EQ(255u, entered) << mb << " MB";
    // Memory: what a short line takes, and at most a few MB more.
    EXPECT_LT(kb - baseKb, 4096) << mb << " MB";
    if (mb == 10) seconds10 = seconds;
    // Linear: 100 MB takes about ten times 10 MB, far from a hundred.
    if (mb == 100) {
      EXPECT_LT(seconds, 30 * seconds10 + 0.5);
    }
    figure += "; " + std::to_string(mb) + " MB: " + fixed(seconds, 2) + " s, " +
              fixed(kb / 1024.0) + " MiB";
  }
}

// 8. A large paste at a question: handled as a batch, repainted once per
// frame, the bell rationed, a CTRL+C after it acting within a second.
void largePaste(std::string& figure) {
  // Pastes 1 MiB at the question on the screen, then CTRL+C; the key wait
  // after the break ends the run.
  auto pasteThenBreak = [](JobRun& run, const std::string& paste, const std::string& what,
                           std::string& figure) {
    const std::size_t mark = run.output().size();
    const auto start = Clock::now();
    ASSERT_TRUE(run.typeAll(paste, 30'000)) << what << ": the paste was not taken in 30 s";
    const double pasteSeconds = msSince(start) / 1000.0;
    const auto typed = Clock::now();
    run.type("\x03");
    ASSERT_TRUE(run.waitForScreen("*Break*", 30'000)) << what << "\n" << run.screenText();
    const double breakMs = msSince(typed);
    const double totalSeconds = msSince(start) / 1000.0;
    const std::string during = run.output().substr(mark);
    const std::size_t bells = countOf(during, "\a");
    const std::size_t frames = countOf(during, "\x1b[?2026h");
    answerKeyWait(run);
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << what << ": " << describe(status);
    expectTerminalAsFound(run, what);
    const double rate = static_cast<double>(paste.size()) / 1e6 / totalSeconds;
    EXPECT_GE(rate, 1.0 / kSanitizerSlowdown) << what;
    EXPECT_LT(breakMs, 1000.0) << what;
    EXPECT_LE(static_cast<double>(bells), 4.0 * totalSeconds + 2.0) << what;
    EXPECT_LE(static_cast<double>(frames), 61.0 * totalSeconds + 5.0) << what;
    figure += std::string(figure.empty() ? "" : "; ") + what + ": taken in " +
              fixed(pasteSeconds, 3) + " s, " + fixed(rate) +
              " MB/s through to the break, CTRL+C " + fixed(breakMs) + " ms after, " +
              std::to_string(frames) + " frames, " + std::to_string(bells) + " bells";
  };
  {
    // One line: the entry fills, the rest is refused.
    JobRun run(ORBFINE_PATH);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
    pasteThenBreak(run, std::string(1 << 20, 'a'), "1 MiB in one line", figure);
  }
  // Lines (a terminal sends a pasted line end as CR): 524 288 answers,
  // each refused and asked again.
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.type("y\r");
  ASSERT_TRUE(run.waitForScreen(kMinutesQuestion)) << run.screenText();
  std::string lines;
  for (int i = 0; i < 1 << 19; ++i) lines += "x\r";
  pasteThenBreak(run, lines, "1 MiB of lines", figure);
}

// 9. kill -TSTP and kill -CONT at once: the continue cancels the stop.
void stopThenContinue(std::string& figure) {
  JobSetup setup;
  setup.shellTakesTerminalBack = false;  // the test continues it, as kill -CONT does
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  int pairs = 0;
  int leftStopped = 0;
  auto pairsAt = [&](int count) {
    for (int i = 0; i < count; ++i, ++pairs) {
      run.sendSignal(SIGTSTP);
      run.sendSignal(SIGCONT);
      std::this_thread::sleep_for(milliseconds(20));
      if (processState(run.pid()) == 'T') {
        // A continue that came 20 ms ago did not take: stopped for good.
        ++leftStopped;
        run.sendSignal(SIGCONT);
      }
    }
  };
  pairsAt(100);  // at a question
  run.type("y\r1\r0\r1\r1\r");
  ASSERT_TRUE(run.waitForScreen("days")) << run.screenText();
  pairsAt(100);  // in the main loop
  while (run.nextEvent(50).kind == 's') {
  }
  EXPECT_EQ(0, leftStopped);
  EXPECT_TRUE(run.waitForScreen("Unit of time", 2000)) << run.screenText();
  run.sendSignal(SIGTERM);
  const int status = run.waitForEnd();
  EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
  expectTerminalAsFound(run, "stop and continue");
  figure = std::to_string(leftStopped) + " of " + std::to_string(pairs) + " pairs left stopped";
}

// 10. The X server goes away while the window is open.
void displayGone(std::string& figure) {
  XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  JobSetup setup;
  setup.env = {"DISPLAY=" + server.display()};
  setup.unset = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
  JobRun run(ORBFINE_PATH, setup);
  // The window is open once the program holds its connection (a socket)
  // and waits at the first question; the terminal is left alone.
  bool connected = false;
  for (int i = 0; i < 300 && !connected; ++i) {
    for (int fd = 3; fd < 16 && !connected; ++fd) {
      connected = descriptorTarget(run.pid(), fd).starts_with("socket:");
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(connected);
  EXPECT_EQ("", run.output()) << "the window was not chosen";
  const auto killed = Clock::now();
  server.stop(SIGKILL);
  const int status = run.waitForEnd(5000);
  const double took = msBetween(killed, run.endedAt());
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectModesAsFound(run, "X server gone");
  const std::string note = "ORBFINE: the X server of the window has gone away\r\n";
  EXPECT_EQ(note, run.output());
  figure = "ended " + fixed(took) + " ms after the server, " + describe(status) +
           ", one line on standard error";
}

// 11. A full disk: said on standard error, exit status 1; a closed reader
// stays quiet with 0.
void fullDisk(std::string& figure) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  Pipe input;
  JobSetup setup;
  setup.input = input.read;
  setup.output = full;
  JobRun run(ORBFINE_PATH, setup);
  ::close(full);
  Feed feed(input.write, "n\n", false);
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 1)) << describe(status);
  EXPECT_EQ("ORBFINE: cannot write the transcript: No space left on device\r\n", run.output());
  expectModesAsFound(run, "full disk");
  input.closeWrite();

  Pipe closedInput;
  Pipe closedOutput;
  closedOutput.closeRead();
  JobSetup closedSetup;
  closedSetup.input = closedInput.read;
  closedSetup.output = closedOutput.write;
  JobRun quiet(ORBFINE_PATH, closedSetup);
  Feed answers(closedInput.write, "n\n", false);
  const int quietStatus = quiet.waitForEnd();
  EXPECT_TRUE(exitedWith(quietStatus, 0)) << describe(quietStatus);
  EXPECT_EQ("", quiet.output());
  closedInput.closeWrite();
  figure = "/dev/full: " + describe(status) +
           " with the note; a closed reader: " + describe(quietStatus) + ", nothing said";
}

// 12. An X10 mouse report at a question is no typing.
void mouseReport(std::string& figure) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.type("\x1b[M !!");         // a click at the top left
  run.type("\x1b[M#\xff\x80n");  // its release far to the right, then "n"
  run.type("\r");
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << "the answer was not \"n\": " << describe(status) << "\n"
                                     << run.screenText();
  expectTerminalAsFound(run, "mouse report");
  figure = "answered \"n\" after two reports: " + describe(status);
}

// 13. A light theme: the console's area on its own black background.
void lightTheme(std::string& figure) {
  JobSetup setup;
  setup.rows = 30;
  setup.columns = 100;
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.settleOutput();
  int area = 0;
  int black = 0;
  int ownForeground = 0;
  int outsideDefault = 0;
  int outside = 0;
  for (int r = 1; r <= run.rows(); ++r) {
    for (int c = 1; c <= run.columns(); ++c) {
      const VTermScreenCell cell = run.cell(r, c);
      if (r > 25 || c > 80) {
        ++outside;
        outsideDefault += VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 1 : 0;
        continue;
      }
      if (cell.chars[0] == 0xFFFFFFFFu) continue;  // a wide glyph's right half
      ++area;
      black += VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0 &&
                       !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
                   ? 1
                   : 0;
      ownForeground += !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 1 : 0;
    }
  }
  EXPECT_EQ(area, black);
  EXPECT_EQ(area, ownForeground);
  EXPECT_EQ(outside, outsideDefault);
  run.type("n\r");
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectTerminalAsFound(run, "light theme");
  figure = std::to_string(black) + " of " + std::to_string(area) +
           " cells of the area black with their own colour, " + std::to_string(outsideDefault) +
           " of " + std::to_string(outside) + " outside it untouched";
}

// 14. A terminal without an alternate screen (GNU screen's default): left
// blank, at the end and after a signal.
void noAlternateScreen(std::string& figure) {
  JobSetup setup;
  setup.alternateScreen = false;
  {
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
    run.type("n\r");
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    expectTerminalAsFound(run, "no alternate screen, n");
  }
  {
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(startTheLoop(run)) << run.screenText();
    run.sendSignal(SIGTERM);
    const int status = run.waitForEnd();
    EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
    expectTerminalAsFound(run, "no alternate screen, SIGTERM");
  }
  // In kitty's pixels: the image goes too, before the screen is cleared.
  setup.args = {"--graphics=kitty"};
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(startTheLoop(run)) << run.screenText();
  run.sendSignal(SIGTERM);
  const int status = run.waitForEnd();
  EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
  expectTerminalAsFound(run, "no alternate screen, kitty, SIGTERM");
  const std::string out = run.output();
  const std::size_t image = out.rfind("\x1b_Ga=T");
  const std::size_t edit = out.rfind("\x1b_Ga=f");
  ASSERT_NE(std::string::npos, image);
  EXPECT_GT(out.rfind(kKittyDelete), edit == std::string::npos ? image : std::max(image, edit));
  figure = "blank after \"n\" and after SIGTERM in the loop, in braille and in kitty's pixels";
}

// Whether the program has the window's module loaded (the window opened),
// waiting up to `ms` for it.
bool windowModuleLoaded(pid_t pid, int ms) {
  const auto end = Clock::now() + milliseconds(ms);
  for (;;) {
    if (procFile(pid, "maps").find("orbit-window.so") != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// 15. A desktop there, and SDL_VIDEODRIVER forcing a driver that shows
// nothing (dummy, offscreen): chosen by itself, only the desktop's own
// driver counts, so the terminal serves; asked for by name, the window
// takes the driver as given.
void videoDriverForced(std::string& figure) {
  XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  struct Case {
    const char* driver;
    std::vector<std::string> args;
    bool window;  // the window, else the terminal
  };
  const Case cases[] = {{"dummy", {}, false},
                        {"offscreen", {}, false},
                        {"x11", {}, true},
                        {"offscreen", {"--display=window"}, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::string("SDL_VIDEODRIVER=") + c.driver + (c.args.empty() ? "" : " " + c.args[0]);
    JobSetup setup;
    setup.args = c.args;
    setup.env = {"DISPLAY=" + server.display(), std::string("SDL_VIDEODRIVER=") + c.driver};
    const auto start = Clock::now();
    JobRun run(ORBFINE_PATH, setup);
    if (c.window) {
      // The window shows the run; the terminal is left alone.
      const bool window = windowModuleLoaded(run.pid(), 5000);
      EXPECT_TRUE(window) << what << ": " << run.output();
      std::this_thread::sleep_for(milliseconds(300));
      const bool terminalLeftAlone = run.output().empty();
      EXPECT_TRUE(terminalLeftAlone) << what << ": " << run.output();
      run.sendSignal(SIGTERM);
      EXPECT_TRUE(killedBy(run.waitForEnd(), SIGTERM)) << what;
      figure += std::string(figure.empty() ? "" : "; ") + what +
                (window && terminalLeftAlone ? ": the window" : ": NOT the window alone");
      continue;
    }
    ASSERT_TRUE(run.waitForScreen(kRunQuestion, 3000)) << what << "\n" << run.screenText();
    const double shown = msSince(start);
    EXPECT_EQ(0u, run.mode().c_lflag & ICANON) << what << ": the terminal is the keyboard";
    run.type("n\r");
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << what << ": " << describe(status);
    expectTerminalAsFound(run, what);
    figure += std::string(figure.empty() ? "" : "; ") + what + ": the terminal's question after " +
              fixed(shown) + " ms, " + describe(status);
  }
}

// 16. Typing or pasting into the terminal while the orbit runs: the keys
// kept for the next question are capped, the rest dropped with a rationed
// bell, and memory stays flat.
void floodWhileTheLoopRuns(std::string& figure) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(startTheLoop(run)) << run.screenText();
  std::this_thread::sleep_for(milliseconds(300));
  const long before = peakMemoryKiB(run.pid());
  const std::size_t mark = run.output().size();
  const std::size_t bytes = 3u << 20;
  const auto start = Clock::now();
  ASSERT_TRUE(run.typeAll(std::string(bytes, 'a'), 60'000)) << "the keys were not taken in 60 s";
  const double seconds = msSince(start) / 1000.0;
  std::this_thread::sleep_for(milliseconds(200));
  const long after = peakMemoryKiB(run.pid());
  const std::size_t bells = countOf(run.output().substr(mark), "\a");
  // A key is a few bytes: keeping them all would take some 12 MB more.
  EXPECT_LT(after - before, 1024) << "KiB more after the flood";
  EXPECT_GE(bells, 1u) << "no bell for the dropped keys";
  EXPECT_LE(static_cast<double>(bells), 4.0 * seconds + 2.0);
  EXPECT_FALSE(run.ended());
  run.sendSignal(SIGTERM);
  const int status = run.waitForEnd();
  EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
  expectTerminalAsFound(run, "flood in the loop");
  figure = fixed(bytes / 1048576.0) + " MiB typed in " + fixed(seconds, 2) + " s: peak memory " +
           fixed(before / 1024.0) + " MiB before, " + fixed(after / 1024.0) + " MiB after, " +
           std::to_string(bells) + " bells";
}

// 17. A terminal that cannot place its cursor (TERM=dumb, as Emacs' shell
// buffer, or no TERM at all) gets the transcript, its answers read as
// lines in the terminal's own line mode (CTRL+D an end of input); any other
// type keeps the terminal display.
void dumbTerminal(std::string& figure) {
  struct Case {
    const char* what;
    const char* term;  // nullptr: unset
    bool transcript;
  };
  const Case cases[] = {
      {"TERM=dumb", "dumb", true}, {"TERM unset", nullptr, true}, {"TERM=vt100", "vt100", false}};
  for (const Case& c : cases) {
    JobSetup setup;
    if (c.term != nullptr) {
      setup.env = {std::string("TERM=") + c.term};
    } else {
      setup.unset = {"TERM"};
    }
    const auto start = Clock::now();
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForOutput("(y/n)? ", 0)) << c.what << "\n" << run.output();
    const double shown = msSince(start);
    if (!c.transcript) {
      const bool terminalDisplay = run.output().find(kEnterAlternate) != std::string::npos;
      EXPECT_TRUE(terminalDisplay) << c.what;
      run.type("n\r");
      EXPECT_TRUE(exitedWith(run.waitForEnd(), 0)) << c.what;
      expectTerminalAsFound(run, c.what);
      figure += std::string("; ") + c.what +
                (terminalDisplay ? ": the terminal display" : ": NOT the terminal display");
      continue;
    }
    // The terminal keeps its own modes: it echoes and edits the line.
    EXPECT_NE(0u, run.mode().c_lflag & ICANON) << c.what;
    run.type("y\r");
    ASSERT_TRUE(run.waitForOutput("minites 1~10 ? ", 0)) << c.what << "\n" << run.output();
    run.type(std::string("2\x7f") + "1\r");  // the terminal's own Backspace
    ASSERT_TRUE(run.waitForOutput(kAngleQuestion, 0)) << c.what << "\n" << run.output();
    run.type("\x04");  // CTRL+D: the end of input, a break
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << c.what << ": " << describe(status);
    expectModesAsFound(run, c.what);
    const std::string out = run.output();
    const std::size_t escape = out.find('\x1b');
    EXPECT_EQ(escape, std::string::npos)
        << c.what << ": an escape sequence: "
        << testing::PrintToString(out.substr(escape == std::string::npos ? 0 : escape, 20));
    // The terminal's own echo of its line editing.
    EXPECT_NE(out.find("2\b \b1\r\n"), std::string::npos) << c.what;
    EXPECT_NE(out.find("*Break*"), std::string::npos) << c.what;
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": the transcript, " +
              std::to_string(countOf(out, std::string(80, '-'))) + " frames, " +
              std::to_string(countOf(out, "\x1b")) + " escapes, first question after " +
              fixed(shown) + " ms, CTRL+D " + describe(status);
  }
}

// Another X client acts on the window of a run on `server` (asked for,
// keys from the window; or, with `inTheLoop`, answers from a pipe and the
// orbit running): `act` gets the window's id. The wait status, the time
// the run took to end after, and what it wrote on the terminal.
struct WindowEnd {
  int status = -1;
  double ms = 0;
  std::string said;
};
WindowEnd endTheWindowFromOutside(const XServer& server, bool inTheLoop,
                                  const std::function<void(const std::string&)>& act) {
  WindowEnd end;
  Pipe input;
  JobSetup setup;
  setup.env = {"DISPLAY=" + server.display()};
  setup.unset = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
  if (inTheLoop) setup.input = input.read;
  JobRun run(ORBFINE_PATH, setup);
  Feed feed(input.write, inTheLoop ? kLoopAnswers : "", false);
  const std::vector<std::string> windows = server.windowsNamed("ORBFINE");
  EXPECT_EQ(windows.size(), 1u);
  if (windows.empty()) return end;
  std::this_thread::sleep_for(milliseconds(inTheLoop ? 500 : 200));
  EXPECT_FALSE(run.ended());
  const auto acted = Clock::now();
  act(windows[0]);
  end.status = run.waitForEnd(5000);
  end.ms = msBetween(acted, run.endedAt());
  expectModesAsFound(run, "the window ended from outside");
  end.said = run.output();
  return end;
}

// `utf8` in the character set `set`, or back: the test's own iconv.
std::string convertText(const std::string& text, const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    if (errno != EILSEQ && errno != EINVAL) break;
    *outPtr++ = '#';  // no character: marked, and passed
    --outLeft;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The UTF-8 text with each braille pattern as the ASCII dot a set without
// braille shows.
std::string brailleAsDots(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == 0xE2 && i + 2 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xFC) == 0xA0) {
      out += displays::brailleAsAscii((static_cast<unsigned>(utf8[i + 1]) & 0x03) << 6 |
                                      (static_cast<unsigned>(utf8[i + 2]) & 0x3F));
      i += 2;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::size_t brailleCount(const std::string& text) {
  std::size_t n = 0;
  for (const char* lead : {"\xE2\xA0", "\xE2\xA1", "\xE2\xA2", "\xE2\xA3"})
    n += countOf(text, lead);
  return n;
}

// 18. A locale of another character set (Shift JIS, EUC-JP): the text is
// written and read in it, the plane in ASCII dots (neither set has
// braille); the C, POSIX and UTF-8 locales write what they always did.
struct LocaleSet {
  const char* locale;
  const char* charmap;  // as localedef and iconv name it
};
const LocaleSet kJapaneseSets[] = {{"ja_JP.SJIS", "SHIFT_JIS"}, {"ja_JP.EUC-JP", "EUC-JP"}};

// Makes the Japanese locales of kJapaneseSets in `folder` (for LOCPATH):
// "" when made, else why not.
std::string makeJapaneseLocales(const std::string& folder) {
  if (access("/usr/bin/localedef", X_OK) != 0) return "no localedef";
  for (const LocaleSet& set : kJapaneseSets) {
    ProgramProcess::Setup s;
    s.path = "/usr/bin/localedef";
    s.args = {"--no-warnings=ascii", "-i", "ja_JP", "-f", set.charmap, folder + "/" + set.locale};
    ProgramProcess make(s);
    if (make.wait(60) != 0) {
      return "no ja_JP locale to make (Debian's locales package): " + make.errors();
    }
  }
  return "";
}

void localeCharsets(std::string& figure) {
  TempFolder locales;
  if (const std::string why = makeJapaneseLocales(locales.path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  using Set = LocaleSet;
  const auto& sets = kJapaneseSets;
  // A run that breaks at the angle question, the minutes given as a
  // full-width 1 in the run's own character set.
  auto transcript = [&](std::map<std::string, std::optional<std::string>> env,
                        const std::string& answers) {
    ProgramProcess::Setup s;
    s.path = ORBFINE_PATH;
    s.env = std::move(env);
    s.env["LOCPATH"] = locales.path();
    s.input = answers;
    ProgramProcess p(s);
    p.closeInput();
    EXPECT_EQ(p.wait(), 0) << p.errors();
    return p.output();
  };
  const std::map<std::string, std::optional<std::string>> asToday = {
      {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}};
  const std::string today = transcript(asToday, "y\n１\n");
  ASSERT_NE(today.find("運動ベクトルの角度。"), std::string::npos) << today;
  ASSERT_GT(brailleCount(today), 100u);
  for (const Set& set : sets) {
    const std::string one = convertText("１", set.charmap, "UTF-8");
    const std::string out = transcript({{"LC_ALL", set.locale}}, "y\n" + one + "\n");
    // The whole transcript, read back through the set, is today's with
    // the plane in ASCII dots. (Shift JIS reads 0x5C and 0x7E as the yen
    // sign and the overline: the program wrote a backslash and a tilde.)
    std::string read = convertText(out, "UTF-8", set.charmap);
    if (std::string_view(set.charmap) == "SHIFT_JIS") {
      for (std::size_t at; (at = read.find("‾")) != std::string::npos;) read.replace(at, 3, "~");
      for (std::size_t at; (at = read.find("¥")) != std::string::npos;) read.replace(at, 2, "\\");
    }
    const bool same = read == brailleAsDots(today);
    const bool oneRead =
        out.find(convertText("運動ベクトルの角度。", set.charmap, "UTF-8")) != std::string::npos;
    EXPECT_TRUE(same) << set.locale << "\n" << read;
    EXPECT_TRUE(oneRead) << set.locale;
    EXPECT_EQ(out.find("実行します"), std::string::npos) << set.locale << ": UTF-8 written";
    EXPECT_EQ(brailleCount(out), 0u) << set.locale;
    figure += std::string(figure.empty() ? "" : "; ") + set.locale + " transcript: " +
              (same ? "read back through " + std::string(set.charmap) +
                          ", today's with the plane in ASCII dots"
                    : std::string("NOT today's read back")) +
              (oneRead ? ", the full-width 1 read as 1, " : ", the full-width 1 NOT read, ") +
              std::to_string(brailleCount(out)) + " braille cells written";
  }
  int asBefore = 0;
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    const bool same = transcript({{"LC_ALL", locale}}, "y\n１\n") == today;
    EXPECT_TRUE(same) << locale;
    asBefore += same ? 1 : 0;
  }
  figure +=
      "; C, POSIX, C.UTF-8: " + std::to_string(asBefore) + " of 3 byte for byte as with no locale";

  // The terminal display in Shift JIS: drawn and typed in it.
  auto inSjis = [](const std::string& utf8) { return convertText(utf8, "SHIFT_JIS", "UTF-8"); };
  JobSetup setup;
  setup.env = {"LOCPATH=" + locales.path(), "LC_ALL=ja_JP.SJIS"};
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForOutput(inSjis("実行します (y/n)? "), 0)) << run.output();
  run.type("y\r");
  ASSERT_TRUE(run.waitForOutput("minites", 0));
  run.type(inSjis("１") + "\r");
  ASSERT_TRUE(run.waitForOutput(inSjis("運動ベクトルの角度。"), 0));
  run.type("\x03");
  ASSERT_TRUE(run.waitForOutput(inSjis("何かキーを押してください"), 0));
  std::this_thread::sleep_for(milliseconds(700));
  run.type("x");
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectModesAsFound(run, "a Shift JIS terminal");
  const std::string out = run.output();
  EXPECT_EQ(brailleCount(out), 0u);
  EXPECT_EQ(out.find("実行します"), std::string::npos) << "UTF-8 written";
  EXPECT_EQ(out.find(inSjis("再入力してください")), std::string::npos) << "the 1 was not read";
  figure += "; ja_JP.SJIS terminal: the questions in Shift JIS, the full-width 1 typed read, " +
            std::to_string(brailleCount(out)) + " braille cells written, " + describe(status);
}

// 19. Another X client destroys the window (xdotool windowclose): the run
// ends as a closed window's does, status 0, quietly.
void windowDestroyedByAnotherClient(std::string& figure) {
  XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  for (const bool inTheLoop : {false, true}) {
    const char* where = inTheLoop ? "in the loop" : "at a question";
    const WindowEnd end = endTheWindowFromOutside(server, inTheLoop, [&](const std::string& id) {
      EXPECT_EQ(server.tool("/usr/bin/xdotool", {"windowclose", id}).status, 0);
    });
    EXPECT_TRUE(exitedWith(end.status, 0)) << where << ": " << describe(end.status);
    EXPECT_EQ(end.said, "") << where;
    figure += std::string(figure.empty() ? "" : "; ") + where + ": ended " + fixed(end.ms) +
              " ms after xdotool windowclose began, " + describe(end.status) +
              (end.said.empty() ? ", nothing said" : ", said " + end.said);
  }
}

// 22. The window's connection killed (xkill) while its X server runs on:
// the run ends, saying the connection was closed.
void windowConnectionKilled(std::string& figure) {
  XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  if (access("/usr/bin/xkill", X_OK) != 0) GTEST_SKIP() << "no xkill";
  const WindowEnd end = endTheWindowFromOutside(server, false, [&](const std::string& id) {
    EXPECT_EQ(server.tool("/usr/bin/xkill", {"-id", id}).status, 0);
  });
  EXPECT_TRUE(exitedWith(end.status, 0)) << describe(end.status);
  EXPECT_EQ(end.said, "ORBFINE: the window's connection to the X server was closed\r\n");
  // The server runs on: another client still connects.
  EXPECT_EQ(server.tool("/usr/bin/xdotool", {"getdisplaygeometry"}).status, 0);
  std::string said = end.said;
  if (said.ends_with("\r\n")) said.resize(said.size() - 2);
  figure = "ended " + fixed(end.ms) + " ms after xkill began, " + describe(end.status) + ", \"" +
           said + "\"";
}

// 23. A scale that does not fit the screen (--scale=10 on 1280 x 1024):
// the largest that fits instead, said in one line; one that fits is kept.
void scaleBeyondTheScreen(std::string& figure) {
  XServer server(1280, 1024);
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  struct Case {
    int scale;
    std::string geometry;  // as xdotool tells it
    std::string note;
  };
  const Case cases[] = {
      {10, "1280x800",
       "ORBFINE: scale 10 does not fit the screen (1280 x 1024); scale 2 instead\r\n"},
      {1, "640x400", ""},
  };
  for (const Case& c : cases) {
    const std::string what = "--scale=" + std::to_string(c.scale);
    JobSetup setup;
    setup.args = {"--display=window", what};
    setup.env = {"DISPLAY=" + server.display()};
    setup.unset = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    JobRun run(ORBFINE_PATH, setup);
    const std::vector<std::string> windows = server.windowsNamed("ORBFINE");
    ASSERT_EQ(windows.size(), 1u) << what;
    std::this_thread::sleep_for(milliseconds(300));
    const std::string geometry =
        server.tool("/usr/bin/xdotool", {"getwindowgeometry", windows[0]}).output;
    const std::size_t at = geometry.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    const std::string size = geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
    const long peakKb = peakMemoryKiB(run.pid());
    EXPECT_EQ(size, c.geometry) << what;
    EXPECT_LT(peakKb, 48 * 1024) << what;
    run.sendSignal(SIGTERM);
    EXPECT_TRUE(killedBy(run.waitForEnd(), SIGTERM)) << what;
    std::string said = run.output();
    EXPECT_EQ(said, c.note) << what;
    if (said.ends_with("\r\n")) said.resize(said.size() - 2);
    figure += std::string(figure.empty() ? "" : "; ") + what + " on 1280 x 1024: window " + size +
              ", peak memory " + fixed(peakKb / 1024.0) + " MiB" +
              (said.empty() ? ", nothing said" : ", \"" + said + "\"");
  }
}

constexpr std::string_view kF12 = "\x1b[24~";

// 24. F12, and the program killed while the picture is written (here by
// the file size limit, as a kill or a power loss would cut it): no half
// picture has a picture's name; written whole, it has one.
void pictureKilledDuringTheWrite(std::string& figure) {
  std::string kept;
  {
    TempFolder folder;
    JobSetup setup;
    setup.env = {"XDG_PICTURES_DIR=" + folder.path()};
    setup.fileSizeLimit = 1024;  // a picture of the first question takes several KB
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
    run.type(kF12);
    const int status = run.waitForEnd(5000);
    EXPECT_TRUE(killedBy(status, SIGXFSZ)) << describe(status);
    const std::vector<std::string> pictures = folder.namesStartingWith("ORBFINE-");
    const std::vector<std::string> temporary = folder.namesStartingWith(".ORBFINE-");
    EXPECT_EQ(pictures.size(), 0u) << "a cut picture under the name " << pictures[0];
    EXPECT_EQ(temporary.size(), 1u);
    kept = describe(status) + " during the write: " + std::to_string(pictures.size()) +
           " pictures under a picture's name, " + std::to_string(temporary.size()) +
           " temporary file";
  }
  TempFolder folder;
  JobSetup setup;
  setup.env = {"XDG_PICTURES_DIR=" + folder.path()};
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.type(kF12);
  const auto until = Clock::now() + milliseconds(5000);
  while (folder.namesStartingWith("ORBFINE-").empty() && Clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  run.type("n\r");
  EXPECT_TRUE(exitedWith(run.waitForEnd(), 0));
  expectTerminalAsFound(run, "a whole picture");
  const std::vector<std::string> pictures = folder.namesStartingWith("ORBFINE-");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(folder.namesStartingWith(".").size(), 0u) << "a temporary file left";
  const auto bytes = std::filesystem::file_size(folder.path() + "/" + pictures[0]);
  EXPECT_GT(bytes, 1024u);
  figure = kept + "; written whole: " + pictures[0] + ", " + std::to_string(bytes) +
           " bytes, no temporary file left";
}

// 25. Every picture name of the second taken by symlinks (to someone
// else's file): none is followed, and the message says the names are
// taken.
void pictureNamesTakenBySymlinks(std::string& figure) {
  TempFolder folder;
  const std::string victim = folder.path() + "-victim";
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("someone else's", f);
    std::fclose(f);
  }
  // Every name of this second and the next few, so that the second the
  // picture is taken in is among them.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 6; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    for (int n = 1; n <= 99; ++n) {
      const std::string name = displays::picture::pictureFileName("ORBFINE", local, n);
      ASSERT_EQ(symlink(victim.c_str(), (folder.path() + "/" + name).c_str()), 0);
    }
  }
  JobSetup setup;
  setup.env = {"XDG_PICTURES_DIR=" + folder.path()};
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.type(kF12);
  std::this_thread::sleep_for(milliseconds(300));
  run.type("n\r");
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  expectModesAsFound(run, "picture names taken");
  // Said once the terminal is handed back.
  const std::string out = run.output();
  const std::size_t handedBack = out.rfind(kRestoreTail);
  ASSERT_NE(handedBack, std::string::npos);
  std::string said = out.substr(handedBack + kRestoreTail.size());
  EXPECT_NE(said.find("every name of this second is taken ("), std::string::npos) << said;
  EXPECT_EQ(countOf(said, "\n"), 1u) << said;
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  EXPECT_EQ(folder.namesStartingWith(".").size(), 0u) << "a temporary file left";
  std::filesystem::remove(victim);
  if (said.ends_with("\r\n")) said.resize(said.size() - 2);
  figure = describe(status) + ", \"" + said + "\"";
}

// 21. A module planted where the program must not load it from: beside a
// copy of the program, or in the install's module folder when that or the
// module can be written by others or belongs to someone else. Its code
// never runs (it would mark a file as it is loaded), and F12 says why it
// saves nothing; where the install's folder is sound, the module there is
// loaded (so the mark would show).
void plantedModule(std::string& figure) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* programIn;  // the copy's folder, below the test's
    const char* moduleIn;   // where orbit-png.so is planted
    fs::perms folderMode;
    fs::perms moduleMode;
    bool foreignOwner;  // the module belongs to another user (root can plant so)
    bool foreignGroup;  // the folder belongs to another group (the same)
    bool loaded;
    std::string said;  // part of the one line F12 leaves; FOLDER: the test's
  };
  const fs::perms sound = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  const Case cases[] = {
      {"beside a copy of the program", "copy", "copy", sound, file, false, false, false,
       "cannot load the PNG writer: orbit-png.so not found in FOLDER/lib/orbfine/modules"},
      {"a module folder anyone can write to", "bin", "lib/orbfine/modules", fs::perms::all, file,
       false, false, false, "FOLDER/lib/orbfine/modules can be written by others"},
      {"a module folder another group can write to", "bin", "lib/orbfine/modules",
       sound | fs::perms::group_write, file, false, true, false,
       "FOLDER/lib/orbfine/modules can be written by others"},
      {"a module anyone can write to", "bin", "lib/orbfine/modules", sound,
       file | fs::perms::others_write, false, false, false,
       "FOLDER/lib/orbfine/modules/orbit-png.so can be written by others"},
      {"a module of another user", "bin", "lib/orbfine/modules", sound, file, true, false, false,
       "FOLDER/lib/orbfine/modules/orbit-png.so belongs to user 65534"},
      {"the install's module folder, sound", "bin", "lib/orbfine/modules", sound, file, false,
       false, true, "the planted writer saves nothing"},
  };
  for (const Case& c : cases) {
    // Only root gives files to another user or group.
    if ((c.foreignOwner || c.foreignGroup) && geteuid() != 0) continue;
    TempFolder folder;
    const std::string program = folder.path() + "/" + c.programIn + "/ORBFINE";
    const std::string modules = folder.path() + "/" + c.moduleIn;
    fs::create_directories(folder.path() + "/" + c.programIn);
    fs::create_directories(modules);
    fs::create_directories(folder.path() + "/pictures");
    fs::copy_file(ORBFINE_PATH, program);
    fs::copy_file(PLANTED_MODULE_PATH, modules + "/orbit-png.so");
    fs::permissions(modules + "/orbit-png.so", c.moduleMode);
    fs::permissions(modules, c.folderMode);
    if (c.foreignOwner) {
      ASSERT_EQ(chown((modules + "/orbit-png.so").c_str(), 65534, 65534), 0);
    }
    if (c.foreignGroup) {
      ASSERT_EQ(chown(modules.c_str(), geteuid(), 65534), 0);
    }
    const std::string marker = folder.path() + "/marker";
    JobSetup setup;
    setup.env = {"XDG_PICTURES_DIR=" + folder.path() + "/pictures",
                 "ORBIT_PLANTED_MARKER=" + marker};
    JobRun run(program.c_str(), setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << c.what << "\n" << run.screenText();
    run.type(kF12);
    std::this_thread::sleep_for(milliseconds(300));
    run.type("n\r");
    const int status = run.waitForEnd();
    EXPECT_TRUE(exitedWith(status, 0)) << c.what << ": " << describe(status);
    expectModesAsFound(run, c.what);
    std::ifstream in(marker);
    const std::string marks(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(marks, c.loaded ? "loaded\ncalled\n" : "") << c.what;
    const std::string out = run.output();
    const std::size_t handedBack = out.rfind(kRestoreTail);
    ASSERT_NE(handedBack, std::string::npos) << c.what;
    std::string said = out.substr(handedBack + kRestoreTail.size());
    std::string expected = c.said;
    if (const std::size_t at = expected.find("FOLDER"); at != std::string::npos) {
      expected.replace(at, 6, folder.path());
    }
    EXPECT_NE(said.find(expected), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(countOf(said, "\n"), 1u) << c.what << ": " << said;
    fs::permissions(modules, fs::perms::owner_all);  // for the clean-up
    if (said.ends_with("\r\n")) said.resize(said.size() - 2);
    // The test's folder, short.
    std::string shown;
    for (std::size_t from = 0;;) {
      const std::size_t at = said.find(folder.path(), from);
      shown.append(said, from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) break;
      shown += 'T';
      from = at + folder.path().size();
    }
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " +
              (marks.empty() ? "not run" : "run") + ", \"" + shown + "\"";
  }
}

// 26. The window's own keys while a question waits for an answer from a
// pipe: F12 saves the picture, F5 changes the pace (the title tells
// both), as they do when the window gives the keys.
void windowKeysWithPipedAnswers(std::string& figure) {
  XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  TempFolder pictures;
  Pipe input;
  JobSetup setup;
  setup.input = input.read;
  setup.env = {"DISPLAY=" + server.display(), "XDG_PICTURES_DIR=" + pictures.path()};
  setup.unset = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
  JobRun run(ORBFINE_PATH, setup);
  const std::vector<std::string> windows = server.windowsNamed("ORBFINE");
  ASSERT_EQ(windows.size(), 1u);
  const std::string& window = windows[0];
  std::this_thread::sleep_for(milliseconds(300));  // at the first question, nothing in the pipe
  EXPECT_EQ(server.tool("/usr/bin/xdotool", {"windowfocus", "--sync", window}).status, 0);
  auto press = [&](const char* key, const std::string& titleHas, double& ms) {
    const auto pressed = Clock::now();
    EXPECT_EQ(server.tool("/usr/bin/xdotool", {"key", key}).status, 0);
    std::string title;
    ProgramProcess::waitUntil(3, [&] {
      title = server.tool("/usr/bin/xdotool", {"getwindowname", window}).output;
      return title.find(titleHas) != std::string::npos;
    });
    ms = msSince(pressed);
    EXPECT_NE(title.find(titleHas), std::string::npos) << key << ": the title is " << title;
    return title.find(titleHas) != std::string::npos;
  };
  double pictureMs = 0;
  double paceMs = 0;
  const bool saved = press("F12", ".png saved", pictureMs);
  const std::vector<std::string> files = pictures.namesStartingWith("ORBFINE-");
  EXPECT_EQ(files.size(), 1u);
  const bool paced = press("F5", "pace 10 000 000 passes a second", paceMs);
  EXPECT_FALSE(run.ended());
  const std::string answer = "n\n";
  ASSERT_EQ(::write(input.write, answer.data(), answer.size()), 2);
  const int status = run.waitForEnd();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
  EXPECT_EQ(run.output(), "");
  figure = std::string("at the first question, answers from a pipe: F12 ") +
           (saved ? "saved " + std::to_string(files.size()) + " picture in " + fixed(pictureMs)
                  : std::string("did nothing in ") + fixed(pictureMs)) +
           " ms, F5 " + (paced ? "paced" : "did nothing") + " in " + fixed(paceMs) +
           " ms; \"n\" from the pipe then ended it, " + describe(status);
}

// 20. Standard input that cannot be read (a folder, a descriptor open
// only for writing) is said, with status 1; only a real end of input ends
// the run as a break, quietly.
void unreadableInput(std::string& figure) {
  struct Case {
    const char* what;
    const char* path;
    int flags;
    int status;
    std::string note;  // on standard error, after the hand-back
  };
  const Case cases[] = {
      {"< /", "/", O_RDONLY, 1, "ORBFINE: cannot read standard input: Is a directory\r\n"},
      {"0> file", "/dev/null", O_WRONLY, 1,
       "ORBFINE: cannot read standard input: Bad file descriptor\r\n"},
      {"< /dev/null", "/dev/null", O_RDONLY, 0, ""},
  };
  for (const Case& c : cases) {
    // On the terminal display, which is handed back before the note.
    const int input = open(c.path, c.flags | O_CLOEXEC);
    ASSERT_GE(input, 0) << c.path;
    JobSetup setup;
    setup.input = input;
    JobRun run(ORBFINE_PATH, setup);
    ::close(input);
    const int status = run.waitForEnd(3000);
    EXPECT_TRUE(exitedWith(status, c.status)) << c.what << ": " << describe(status);
    expectModesAsFound(run, c.what);
    // What came after the hand-back.
    const std::string out = run.output();
    const std::size_t handedBack = out.rfind(kRestoreTail);
    ASSERT_NE(handedBack, std::string::npos) << c.what;
    std::string said = out.substr(handedBack + kRestoreTail.size());
    EXPECT_EQ(said, c.note) << c.what;
    if (said.ends_with("\r\n")) said.resize(said.size() - 2);
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " + describe(status) +
              (said.empty() ? ", nothing said" : ", \"" + said + "\"");
  }
}

// What the run said after it handed the terminal back, without its last
// line end ("" when the hand-back is not there).
std::string saidAfterHandBack(JobRun& run) {
  const std::string out = run.output();
  const std::size_t handedBack = out.rfind(kRestoreTail);
  if (handedBack == std::string::npos) return "";
  std::string said = out.substr(handedBack + kRestoreTail.size());
  if (said.ends_with("\r\n")) said.resize(said.size() - 2);
  return said;
}

// `text` with the test's folder `folder` shown as T.
std::string shortened(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
    text.replace(at, folder.size(), "T");
  return text;
}

// 40. F12 with a user-dirs.dirs that is no small regular file (a device
// that never ends, a FIFO nobody writes to, a file of a megabyte): not
// read, and the picture goes where the next rule says ($XDG_PICTURES_DIR),
// at once, with memory as before; an ending signal after it ends the run.
void userDirsThatIsNoSmallFile(std::string& figure) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const std::string& named)> make;
    bool read;  // the file names the folder the picture goes to
  };
  const auto naming = [](const std::string& named) {
    return "XDG_PICTURES_DIR=\"" + named + "\"\n";
  };
  const Case cases[] = {
      {"a small file",
       [&](const std::string& path, const std::string& named) {
         std::ofstream(path) << naming(named);
       },
       true},
      {"/dev/zero",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_symlink("/dev/zero", path);
       },
       false},
      {"a FIFO nobody writes to",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       },
       false},
      {"1 MiB",
       [&](const std::string& path, const std::string& named) {
         std::ofstream file(path);
         for (int i = 0; i < 16384; ++i) file << "# " << std::string(61, '-') << "\n";
         file << naming(named);
       },
       false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string named = folder.path() + "/named";
    const std::string variable = folder.path() + "/variable";
    std::filesystem::create_directories(named);
    std::filesystem::create_directories(variable);
    c.make(folder.path() + "/user-dirs.dirs", named);
    JobSetup setup;
    setup.env = {"XDG_CONFIG_HOME=" + folder.path(), "XDG_PICTURES_DIR=" + variable};
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << c.what << "\n" << run.screenText();
    const long before = peakMemoryKiB(run.pid());
    const std::string expected = c.read ? named : variable;
    const auto pressed = Clock::now();
    run.type(kF12);
    // Until the picture is there; a run whose memory grows without end is
    // stopped early.
    long peak = before;
    bool saved = false;
    while (!saved && msSince(pressed) < 3000 && peak - before < 256 * 1024) {
      std::this_thread::sleep_for(milliseconds(5));
      peak = std::max(peak, peakMemoryKiB(run.pid()));
      for (const auto& e : std::filesystem::directory_iterator(expected)) {
        saved = saved || e.path().filename().string().starts_with("ORBFINE-");
      }
    }
    const double savedMs = msSince(pressed);
    EXPECT_TRUE(saved) << c.what << ": no picture in " << expected << " after " << fixed(savedMs)
                       << " ms, peak memory " << fixed(peak / 1024.0) << " MiB";
    // The picture's own work (the PNG module loaded, its rows) takes 3 to 4
    // MiB, a little more under the sanitizers; a read of /dev/zero grows by
    // hundreds of MiB within a fifth of a second.
    EXPECT_LT(peak - before, 16 * 1024) << c.what << ": KiB more";
    const std::string found = std::string(figure.empty() ? "" : "; ") + c.what + ": " +
                              (saved ? "the picture in " : "no picture in ") +
                              (c.read ? "the folder it names" : "$XDG_PICTURES_DIR") + " after " +
                              fixed(savedMs) + " ms, peak memory +" +
                              fixed((peak - before) / 1024.0) + " MiB";
    if (peak - before >= 256 * 1024) {
      figure += found + " (stopped there)";
      continue;  // killed as the run ends, before it takes more
    }
    const auto sent = Clock::now();
    run.sendSignal(SIGTERM);
    const int status = run.waitForEnd(3000);
    const double endMs = msBetween(sent, run.endedAt());
    EXPECT_TRUE(killedBy(status, SIGTERM)) << c.what << ": " << describe(status);
    EXPECT_LT(endMs, 1000.0) << c.what;
    expectTerminalAsFound(run, c.what);
    figure += found + ", SIGTERM " +
              (status == -1 ? "did not end it in 3 s" : "ended it in " + fixed(endMs) + " ms");
  }
}

// A copy of the program at T/bin/ORBFINE, its module folder
// T/lib/orbfine/modules holding what `plant` puts at the path it is given
// (the module's place).
std::string programWithModule(const TempFolder& folder, const char* module,
                              const std::function<void(const std::string&)>& plant) {
  namespace fs = std::filesystem;
  const std::string modules = folder.path() + "/lib/orbfine/modules";
  fs::create_directories(folder.path() + "/bin");
  fs::create_directories(modules);
  fs::create_directories(folder.path() + "/pictures");
  fs::copy_file(ORBFINE_PATH, folder.path() + "/bin/ORBFINE");
  plant(modules + "/" + module);
  return folder.path() + "/bin/ORBFINE";
}

// A run with a module in its folder that `plant` made: the terminal's
// pixels asked for at start (sixel), or the PNG writer at F12. The run
// goes on without the module and says why in its one line once the
// terminal is handed back: `why` of the module's file name, PATH in it
// the module's path.
void runWithBrokenModule(const std::function<void(const std::string&)>& plant,
                         const std::function<std::string(const std::string&)>& why,
                         std::string& figure) {
  struct Case {
    const char* what;
    const char* module;
    std::vector<std::string> args;
    bool picture;      // F12 at the first question
    std::string said;  // WHY: `why`
  };
  const Case cases[] = {
      {"the pixels' module, sixel at start",
       "orbit-pixels.so",
       {"--graphics=sixel"},
       false,
       "ORBFINE: cannot load the terminal's pixels: WHY; the terminal showed braille"},
      {"the PNG writer, at F12", "orbit-png.so", {}, true, "cannot load the PNG writer: WHY"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string program = programWithModule(folder, c.module, plant);
    JobSetup setup;
    setup.args = c.args;
    setup.env = {"XDG_PICTURES_DIR=" + folder.path() + "/pictures",
                 "XDG_CONFIG_HOME=" + folder.path()};
    const auto start = Clock::now();
    JobRun run(program.c_str(), setup);
    if (!run.waitForScreen(kRunQuestion, 3000)) {
      const int status = run.waitForEnd(500);
      const std::string end = status == -1 ? "still no question" : describe(status);
      ADD_FAILURE() << c.what << ": " << end << "\n" << run.screenText();
      figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " + end + " after " +
                fixed(msSince(start)) + " ms";
      continue;
    }
    const double shown = msSince(start);
    EXPECT_LT(shown, 1000.0) << c.what;
    if (c.picture) {
      run.type(kF12);
      if (run.nextEvent(300).kind == 'x') {
        const int status = run.waitForEnd(0);
        ADD_FAILURE() << c.what << ": " << describe(status) << " at F12";
        figure +=
            std::string(figure.empty() ? "" : "; ") + c.what + ": " + describe(status) + " at F12";
        continue;
      }
    }
    run.type("n\r");
    const int status = run.waitForEnd(3000);
    EXPECT_TRUE(exitedWith(status, 0)) << c.what << ": " << describe(status);
    expectModesAsFound(run, c.what);  // the line said comes after the hand-back
    const std::string line = saidAfterHandBack(run);
    std::string reason = why(c.module);
    reason.replace(reason.find("PATH"), 4, folder.path() + "/lib/orbfine/modules/" + c.module);
    std::string expected = c.said;
    expected.replace(expected.find("WHY"), 3, reason);
    EXPECT_NE(line.find(expected), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(countOf(line, "\n"), 0u) << c.what << ": " << line;
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": the first question after " +
              fixed(shown) + " ms, " + describe(status) + ", \"" + shortened(line, folder.path()) +
              "\"";
  }
}

// 41. A module file cut short (an interrupted copy or install): refused
// with its one line, never mapped past its end. Cut in its code, where
// the loader maps pages the file no longer has.
constexpr std::uintmax_t kModuleKept = 16384;
void moduleCutShort(std::string& figure) {
  runWithBrokenModule(
      [](const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string built = std::string(ORBIT_BUILD_DIR) + "/" + name;
        std::filesystem::copy_file(built, path);
        std::filesystem::resize_file(path, kModuleKept);
      },
      [](const std::string& module) {
        const auto size = std::filesystem::file_size(std::string(ORBIT_BUILD_DIR) + "/" + module);
        // Its headers name it whole: the table of its sections comes last.
        return "PATH is cut short: " + std::to_string(kModuleKept) + " of its " +
               std::to_string(size) + " bytes";
      },
      figure);
}

// 42. A module file that is a FIFO: refused at once, never opened to wait
// for a writer.
void moduleThatIsAFifo(std::string& figure) {
  runWithBrokenModule([](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
                      [](const std::string&) { return std::string("PATH is no file"); }, figure);
}

// 43. Redirected input whose lines end with a lone CR, or CR LF, or CR LF
// cut between two writes: read as the same answers as with LF, the
// transcript byte for byte the same.
void crLineEnds(std::string& figure) {
  const auto transcriptOf = [](const std::vector<std::string>& pieces, int& status) {
    Pipe input;
    Pipe output;
    JobSetup setup;
    setup.input = input.read;
    setup.output = output.write;
    JobRun run(ORBFINE_PATH, setup);
    output.closeWrite();
    Drain drain(output.read);
    for (const std::string& piece : pieces) {
      EXPECT_EQ(::write(input.write, piece.data(), piece.size()),
                static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(milliseconds(50));
    }
    input.closeWrite();  // the end of input: a break at the next question
    status = run.waitForEnd();
    return drain.all();
  };
  // The run question, the minutes, then the end of input at the angle.
  int lfStatus = -1;
  const std::string lf = transcriptOf({"y\n5\n"}, lfStatus);
  EXPECT_TRUE(exitedWith(lfStatus, 0)) << describe(lfStatus);
  ASSERT_NE(lf.find(kAngleQuestion), std::string::npos) << lf;
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {{"CR", {"y\r5\r"}},
                        {"CR LF", {"y\r\n5\r\n"}},
                        {"CR LF cut between two writes", {"y\r", "\n5\r", "\n"}}};
  for (const Case& c : cases) {
    int status = -1;
    const std::string transcript = transcriptOf(c.pieces, status);
    EXPECT_TRUE(exitedWith(status, 0)) << c.what << ": " << describe(status);
    const bool same = transcript == lf;
    EXPECT_TRUE(same) << c.what << ":\n" << transcript;
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " +
              std::to_string(countOf(transcript, std::string(80, '-'))) + " frames" +
              (same ? ", the transcript of LF" : ", NOT the transcript of LF") +
              (transcript.find(kAngleQuestion) != std::string::npos ? ", the angle asked"
                                                                    : ", no angle asked");
  }
}

// 44. An ending signal while the run waits on something that retries
// every interrupted call: the window's X server stopped while the orbit
// runs, its connection full. The run ends within a second all the same,
// and at once on a second signal.
void endingSignalWhileTheXServerIsStopped(std::string& figure) {
  struct Case {
    const char* what;
    int second;  // 0: none
  };
  for (const Case& c : {Case{"SIGTERM", 0}, Case{"SIGTERM, then SIGINT", SIGINT}}) {
    XServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    Pipe input;
    JobSetup setup;
    setup.env = {"DISPLAY=" + server.display()};
    setup.unset = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    setup.input = input.read;
    JobRun run(ORBFINE_PATH, setup);
    Feed feed(input.write, kLoopAnswers, false);
    ASSERT_EQ(server.windowsNamed("ORBFINE").size(), 1u) << c.what;
    std::this_thread::sleep_for(milliseconds(500));  // the orbit runs
    server.suspend(true);
    std::this_thread::sleep_for(milliseconds(300));  // the run waits on the server by now
    EXPECT_FALSE(run.ended()) << c.what;
    const auto sent = Clock::now();
    run.sendSignal(SIGTERM);
    auto last = sent;
    if (c.second != 0) {
      EXPECT_EQ(run.nextEvent(100).kind, 0) << c.what << ": ended before the second signal";
      last = Clock::now();
      run.sendSignal(c.second);
    }
    const int status = run.waitForEnd(3000);
    const double took = run.ended() ? msBetween(last, run.endedAt()) : msSince(last);
    server.suspend(false);
    EXPECT_TRUE(killedBy(status, SIGTERM)) << c.what << ": " << describe(status);
    EXPECT_LT(took, c.second != 0 ? 100.0 : 1000.0) << c.what;
    expectModesAsFound(run, c.what);
    input.closeWrite();
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " +
              (run.ended() ? describe(status) + " " + fixed(took) + " ms after the " +
                                 (c.second != 0 ? "second" : "signal")
                           : "still running " + fixed(took) + " ms after the " +
                                 (c.second != 0 ? "second" : "signal"));
  }
}

// 45. A paste of thousands of F12 keys at a question: the pictures of a
// second stop at its 99 names, the rest fail at once without being
// written, said in one line a second; an ending signal among them ends the
// run at the next picture.
void pictureFlood(std::string& figure) {
  const std::string f12s = [] {
    std::string keys;
    for (int i = 0; i < 3000; ++i) keys += kF12;
    return keys;
  }();
  {
    TempFolder folder;
    JobSetup setup;
    setup.env = {"XDG_PICTURES_DIR=" + folder.path(), "XDG_CONFIG_HOME=" + folder.path()};
    JobRun run(ORBFINE_PATH, setup);
    ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
    const auto start = Clock::now();
    EXPECT_TRUE(run.typeAll(f12s + "n\r", 60'000)) << "the keys were not taken in 60 s";
    const int status = run.waitForEnd(60'000);
    const double seconds = msBetween(start, run.endedAt()) / 1000.0;
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    expectModesAsFound(run, "3000 F12");
    const std::size_t files = folder.namesStartingWith("ORBFINE-").size();
    const std::size_t lines = countOf(saidAfterHandBack(run), "\n") + 1;
    // 99 a second at most, and the flood taken within a few seconds.
    EXPECT_LT(seconds, 5.0);
    EXPECT_LE(static_cast<double>(files), 99.0 * (seconds + 1.0));
    EXPECT_LE(static_cast<double>(lines), seconds + 1.0);
    figure = "3000 F12 then n: ended after " + fixed(seconds, 2) + " s, " + std::to_string(files) +
             " pictures, " + std::to_string(lines) + " line(s) said";
  }
  TempFolder folder;
  JobSetup setup;
  setup.env = {"XDG_PICTURES_DIR=" + folder.path(), "XDG_CONFIG_HOME=" + folder.path()};
  JobRun run(ORBFINE_PATH, setup);
  ASSERT_TRUE(run.waitForScreen(kRunQuestion)) << run.screenText();
  run.type(f12s.substr(0, 800 * kF12.size()));  // what the terminal holds at once
  std::this_thread::sleep_for(milliseconds(100));
  const auto sent = Clock::now();
  run.sendSignal(SIGTERM);
  const int status = run.waitForEnd(3000);
  const double took = run.ended() ? msBetween(sent, run.endedAt()) : msSince(sent);
  EXPECT_TRUE(killedBy(status, SIGTERM)) << describe(status);
  EXPECT_LT(took, 1000.0);
  expectModesAsFound(run, "SIGTERM among 800 F12");
  figure += "; SIGTERM 100 ms into 800 F12: " +
            (run.ended() ? describe(status) + " after " + fixed(took) + " ms"
                         : "still running after " + fixed(took) + " ms");
}

// "640;16" as "640 x 16".
std::string shownSize(std::string size) {
  if (const std::size_t at = size.find(';'); at != std::string::npos) size.replace(at, 1, " x ");
  return size;
}

// 27. The terminal tells a cell size no terminal has: in its answer to the
// cell-size question (CSI 6 ; 10000 ; 10000 t) or in its size's pixel
// fields (65535 x 65535). It is not believed: the picture keeps the
// plane's cell (sixel asked for by name), takes the other source's (the
// answer, where the fields are absurd), or stays braille (auto, with no
// cell to scale sixel to); memory and bytes stay those of a screen, and
// SIGTERM ends the run at once.
void aCellNoTerminalHas(std::string& figure) {
  struct Case {
    const char* what;
    const char* graphics;
    int pixelWidth;
    int pixelHeight;
    std::string answers;  // typed once the cell size is asked
    const char* picture;  // the size of the images that follow; nullptr: braille
  };
  const Case cases[] = {
      {"sixel, the answer 6;10000;10000", "--graphics=sixel", 0, 0,
       "\x1b[6;10000;10000t\x1b[?63;4c", "640;16"},
      {"auto, the answer 6;10000;10000 and sixel", "--graphics=auto", 0, 0,
       "\x1b[6;10000;10000t\x1b[?63;4c", nullptr},
      {"sixel, pixel fields 65535 x 65535", "--graphics=sixel", 65535, 65535,
       "\x1b[6;20;10t\x1b[?63;4c", "800;20"},
      // The largest cell believed: nine cells an image, as wide as xterm takes.
      {"sixel, the answer 6;327;102", "--graphics=sixel", 0, 0, "\x1b[6;327;102t\x1b[?63;4c",
       "918;327"},
  };
  for (const Case& c : cases) {
    JobSetup setup;
    setup.args = {c.graphics};
    setup.pixelWidth = c.pixelWidth;
    setup.pixelHeight = c.pixelHeight;
    JobRun run(ORBFINE_PATH, setup);
    // Asked at the set-up (or, for fields believed, not at all).
    const bool asked = run.waitForOutput("\x1b[16t", 0, 1000);
    if (asked) run.type(c.answers);
    // A second for the answer to take effect; the peak is a high-water mark.
    std::this_thread::sleep_for(milliseconds(1000));
    const long peakKiB = peakMemoryKiB(run.pid());
    const std::size_t bytes = run.output().size();
    const std::string out = run.output();
    const auto sent = Clock::now();
    run.sendSignal(SIGTERM);
    const int status = run.waitForEnd(3000);
    const double took = status == -1 ? msSince(sent) : msBetween(sent, run.endedAt());
    EXPECT_TRUE(asked) << c.what << ": the cell size was not asked";
    EXPECT_TRUE(killedBy(status, SIGTERM)) << c.what << ": " << describe(status);
    EXPECT_LT(took, 1000.0) << c.what;
    EXPECT_LT(peakKiB, 64L * 1024) << c.what;
    EXPECT_LT(bytes, 1u << 20) << c.what;
    const std::string raster = c.picture != nullptr ? std::string("\"1;1;") + c.picture : "";
    if (c.picture != nullptr) {
      EXPECT_NE(out.find(raster), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(out.find("\x1bP"), std::string::npos) << c.what << ": no sixel image";
    }
    if (status != -1) expectTerminalAsFound(run, c.what);
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " +
              (c.picture == nullptr                    ? std::string("braille")
               : out.find(raster) != std::string::npos ? "sixel images of " + shownSize(c.picture)
                                                       : std::string("other images")) +
              ", peak " + fixed(peakKiB / 1024.0) + " MiB, " + std::to_string(bytes) +
              " bytes sent in all, SIGTERM ended it in " + fixed(took) + " ms (" +
              describe(status) + ")";
  }
}

// 28. The terminal's answers come over a slow line, in pieces further
// apart than the 50 ms that tell a lone ESC: each is taken whole as an
// answer (the switch to sixel at the answered cell), none of it is typed
// into the entry, and "n" then ends the run.
void answersOnASlowLine(std::string& figure) {
  JobRun run(ORBFINE_PATH);
  ASSERT_TRUE(run.waitForOutput("\x1b[c", 0, 3000)) << "the questions were not asked";
  const auto first = Clock::now();
  const char* pieces[] = {"\x1b[6;1", "6;8t\x1b[?62", ";4;22c"};
  for (const char* piece : pieces) {
    run.type(piece);
    std::this_thread::sleep_for(milliseconds(120));
  }
  const double spread = msSince(first);
  const std::size_t mark = run.output().size();
  run.type("n\r");
  const int status = run.waitForEnd(3000);
  const std::string screen = run.screenText();
  EXPECT_TRUE(exitedWith(status, 0)) << describe(status) << "\n" << screen;
  const std::string out = run.output();
  const bool sixel = out.find("\"1;1;640;16") != std::string::npos;
  EXPECT_TRUE(sixel) << "no sixel at the answered cell";
  EXPECT_LT(out.find("\"1;1;640;16"), mark) << "switched only after n";
  if (status != -1) expectTerminalAsFound(run, "answers on a slow line");
  figure = std::to_string(std::size(pieces)) + " pieces 120 ms apart (" + fixed(spread) +
           " ms): " + (sixel ? "sixel at the answered 8 x 16 cell" : "no sixel") +
           ", then \"n\": " + describe(status);
  if (status == -1) {
    // What the entry shows instead.
    const std::size_t at = screen.find(kRunQuestion);
    if (at != std::string::npos) {
      figure += ", the entry shows \"" +
                screen.substr(at, screen.find('\n', at) - at).substr(kRunQuestion.size()) + "\"";
    }
  }
}

// 29. The run ends ("n" typed ahead) before the terminal has answered:
// what is still owed is waited for, briefly, and taken, so that none of it
// reaches the shell as typed text; a terminal that never answers holds
// the end up by no more than 200 ms.
void answersAfterTheEnd(std::string& figure) {
  for (const bool answered : {true, false}) {
    const std::string what = answered ? "answered 100 ms late" : "never answered";
    JobRun run(ORBFINE_PATH);
    ASSERT_TRUE(run.waitForOutput("\x1b[c", 0, 3000)) << "the questions were not asked";
    const auto typed = Clock::now();
    run.type("n\r");
    if (answered) {
      // Watching for the end meanwhile, so that its moment is known.
      const auto answerAt = typed + milliseconds(100);
      while (!run.ended() && Clock::now() < answerAt) {
        run.nextEvent(static_cast<int>(std::max(1.0, msBetween(Clock::now(), answerAt))));
      }
      std::this_thread::sleep_until(answerAt);
      run.type("\x1b[6;16;8t\x1b[?62;22c");
    }
    const int status = run.waitForEnd(3000);
    const double took = msBetween(typed, run.endedAt());
    // The shell's screen shows nothing of them either (no echo).
    expectTerminalAsFound(run, what);
    const int left = run.unreadInput();
    EXPECT_TRUE(exitedWith(status, 0)) << what << ": " << describe(status);
    EXPECT_EQ(left, 0) << what << ": left for the shell";
    EXPECT_LT(took, 400.0) << what;
    figure += std::string(figure.empty() ? "" : "; ") + what + ": ended " + fixed(took) +
              " ms after \"n\", " + std::to_string(left) + " bytes left for the shell";
  }
}

// 36. iconv's modules missing: GCONV_PATH at an empty folder (iconv then
// still has the system's), or at one that names the Japanese sets'
// modules where there are none. In a Shift JIS or EUC-JP locale the text
// is then written in ASCII, never in UTF-8 the terminal cannot read, and
// that is said once on standard error; a UTF-8 locale needs no module and
// writes what it always did.
void gconvWithoutModules(std::string& figure) {
  TempFolder locales;
  if (const std::string why = makeJapaneseLocales(locales.path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempFolder empty;
  TempFolder missing;
  {
    std::ofstream modules(missing.path() + "/gconv-modules");
    for (const char* set : {"SJIS//", "EUC-JP//"}) {
      modules << "module " << set << " INTERNAL NOSUCH 1\n"
              << "module INTERNAL " << set << " NOSUCH 1\n";
    }
  }
  struct Result {
    int status;
    std::string out;
    std::string errors;
  };
  auto transcript = [&](const std::string& locale, const std::optional<std::string>& gconv) {
    ProgramProcess::Setup s;
    s.path = ORBFINE_PATH;
    s.env = {{"LC_ALL", locale}, {"LOCPATH", locales.path()}, {"GCONV_PATH", gconv}};
    s.input = "y\n1\n";  // the run, the minutes; the end of input at the angle
    ProgramProcess p(s);
    p.closeInput();
    const int status = p.wait();
    return Result{status, p.output(), p.errors()};
  };
  for (const char* locale : {"ja_JP.SJIS", "ja_JP.EUC-JP", "C.UTF-8"}) {
    const Result asFound = transcript(locale, std::nullopt);
    const Result inEmpty = transcript(locale, empty.path());
    const Result noModules = transcript(locale, missing.path());
    const bool utf8 = std::string_view(locale) == "C.UTF-8";
    EXPECT_EQ(asFound.status, 0) << locale << asFound.errors;
    EXPECT_EQ(inEmpty.status, 0) << locale << inEmpty.errors;
    EXPECT_EQ(noModules.status, 0) << locale << noModules.errors;
    const bool emptySame = inEmpty.out == asFound.out && inEmpty.errors.empty();
    EXPECT_TRUE(emptySame) << locale << ": an empty GCONV_PATH folder changed the run";
    const auto notAscii = static_cast<std::size_t>(
        std::count_if(noModules.out.begin(), noModules.out.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    std::string said = noModules.errors;
    if (said.ends_with('\n')) said.pop_back();
    if (utf8) {
      EXPECT_EQ(noModules.out, asFound.out) << locale;
      EXPECT_EQ(said, "") << locale;
    } else {
      EXPECT_EQ(notAscii, 0u) << locale << ": bytes beyond ASCII written";
      EXPECT_NE(noModules.out.find("minites"), std::string::npos) << locale << noModules.out;
      EXPECT_NE(said.find("iconv cannot convert the locale's character set"), std::string::npos)
          << locale << ": " << said;
      EXPECT_EQ(countOf(said, "\n"), 0u) << locale << ": " << said;
    }
    figure += std::string(figure.empty() ? "" : "; ") + locale + ": an empty folder " +
              (emptySame ? "changes nothing" : "CHANGES the run") +
              "; no modules: " + describe(noModules.status) + ", " +
              (utf8 ? std::string(noModules.out == asFound.out ? "the same transcript"
                                                               : "ANOTHER transcript")
                    : std::to_string(notAscii) + " bytes beyond ASCII written") +
              ", " + (said.empty() ? std::string("nothing said") : "\"" + said + "\"");
  }
}

// The parameters of the first image of the last whole repaint in `out`
// between `from` and `to` (kitty's "ESC _ G a=T,..." up to its ';',
// sixel's raster attributes), or "".
std::string wholePicture(const std::string& out, std::size_t from, std::size_t to, bool kitty) {
  const std::size_t whole = out.rfind("\x1b[0m\x1b[2J", to);
  if (whole == std::string::npos || whole < from) return "";
  const std::string start = kitty ? "\x1b_Ga=T" : "\"1;1;";
  const std::size_t at = out.find(start, whole);
  if (at == std::string::npos) return "";
  const std::size_t end = out.find_first_of(kitty ? ";" : "#", at);
  return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// 37. A resize storm in kitty's and sixel's pixels: thousands of SIGWINCH
// a second, the size between below and above 80 x 25. The whole repaints
// come at the frames' pace (the bytes with them), the picture at the end is the one
// of the size at the end, and SIGTERM ends the run at once.
void resizeStorm(std::string& figure) {
  struct Case {
    const char* what;
    const char* graphics;
    int cellWidth;  // the pixel fields' cell; 0: none (the terminal is asked)
    int cellHeight;
  };
  const Case cases[] = {{"kitty", "--graphics=kitty", 10, 20}, {"sixel", "--graphics=sixel", 0, 0}};
  for (const Case& c : cases) {
    const bool kitty = std::string_view(c.what) == "kitty";
    JobSetup setup;
    setup.args = {c.graphics};
    setup.pixelWidth = 80 * c.cellWidth;
    setup.pixelHeight = 25 * c.cellHeight;
    JobRun run(ORBFINE_PATH, setup);
    const std::string answers = "\x1b[6;20;10t\x1b[?63;4c";
    if (run.waitForOutput("\x1b[16t", 0, 1000)) run.type(answers);
    // Into the loop (the questions are pictures too: no text to wait for).
    for (const char* answer : {"y\r", "1\r", "0\r", "1\r", "1\r"}) {
      std::this_thread::sleep_for(milliseconds(150));
      run.type(answer);
    }
    // A calm second, for what the loop sends without a storm.
    std::this_thread::sleep_for(milliseconds(300));
    std::size_t before = run.output().size();
    std::this_thread::sleep_for(milliseconds(1000));
    const std::size_t calm = run.output().size() - before;
    const std::string calmImage = wholePicture(run.output(), 0, before, kitty);
    ASSERT_GT(calm, 1000u) << c.what << ": not in the loop";
    // The storm: a second of resizes, one every 200 microseconds.
    before = run.output().size();
    const auto stormStart = Clock::now();
    int resizes = 0;
    while (msSince(stormStart) < 1000.0) {
      const bool small = resizes % 2 == 0;
      const int rows = small ? 20 : 30;
      const int columns = small ? 70 : 100;
      run.resize(rows, columns, columns * c.cellWidth, rows * c.cellHeight);
      ++resizes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double stormMs = msSince(stormStart);
    run.resize(25, 80, 80 * c.cellWidth, 25 * c.cellHeight);
    const std::size_t stormBytes = run.output().size() - before;
    const std::size_t repaints = countOf(run.output().substr(before), "\x1b[0m\x1b[2J");
    // Without pixel fields each size read asks the cell size.
    const std::size_t questions = countOf(run.output().substr(before), "\x1b[16t");
    const std::size_t afterStorm = run.output().size();
    if (c.cellWidth == 0 && run.waitForOutput("\x1b[16t", afterStorm, 300)) run.type(answers);
    std::this_thread::sleep_for(milliseconds(500));
    const std::string endImage = wholePicture(run.output(), afterStorm, std::string::npos, kitty);
    const long peakKiB = peakMemoryKiB(run.pid());
    const auto sent = Clock::now();
    run.sendSignal(SIGTERM);
    const int status = run.waitForEnd(3000);
    const double took = status == -1 ? msSince(sent) : msBetween(sent, run.endedAt());
    EXPECT_TRUE(killedBy(status, SIGTERM)) << c.what << ": " << describe(status);
    EXPECT_LT(took, 1000.0) << c.what;
    if (status != -1) expectTerminalAsFound(run, std::string(c.what) + " resize storm");
    EXPECT_FALSE(calmImage.empty()) << c.what << ": no picture before the storm";
    EXPECT_EQ(endImage, calmImage) << c.what << ": the picture at the end";
    EXPECT_LT(peakKiB, 64L * 1024 * kSanitizerMemory) << c.what;
    // Whole repaints at the frames' pace, about 60 a second, however
    // many resizes come.
    EXPECT_LE(static_cast<double>(repaints), 60.0 * (stormMs / 1000.0) + 5.0) << c.what;
    EXPECT_LE(static_cast<double>(questions), 60.0 * (stormMs / 1000.0) + 5.0) << c.what;
    const double ratio =
        static_cast<double>(stormBytes) / static_cast<double>(std::max<std::size_t>(calm, 1));
    figure += std::string(figure.empty() ? "" : "; ") + c.what + ": " + std::to_string(resizes) +
              " resizes in " + fixed(stormMs, 0) + " ms, " + std::to_string(repaints) +
              " whole repaints, " + std::to_string(questions) + " cell-size questions, " +
              std::to_string(stormBytes) + " bytes (" + fixed(ratio, 2) +
              " times a calm second's " + std::to_string(calm) + "), peak " +
              fixed(peakKiB / 1024.0) + " MiB, the picture at the end " +
              (endImage == calmImage ? "the calm one" : "OTHER: " + endImage) +
              ", SIGTERM ended it in " + fixed(took) + " ms";
  }
}

// 38. The module folder swapped while the program checks it: the PNG
// writer's file, or the whole folder, exchanged again and again (an
// atomic rename) with one that must not be loaded (a module or a folder
// anyone can write to, the planted module in it). Each F12 either loads
// the sound module (and saves) or refuses the other with its one line;
// the planted module's code never runs: what is checked is what is
// loaded, through one descriptor.
void moduleFolderSwapped(std::string& figure) {
  namespace fs = std::filesystem;
  constexpr int kRuns = 8;
  const fs::perms sound = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  for (const bool wholeFolder : {false, true}) {
    const char* what = wholeFolder ? "the folder swapped" : "the module swapped";
    TempFolder folder;
    const std::string lib = folder.path() + "/lib/orbfine";
    const std::string modules = lib + "/modules";
    fs::create_directories(folder.path() + "/bin");
    fs::create_directories(modules);
    fs::copy_file(ORBFINE_PATH, folder.path() + "/bin/ORBFINE");
    fs::copy_file(std::string(ORBIT_BUILD_DIR) + "/orbit-png.so", modules + "/orbit-png.so");
    fs::permissions(modules + "/orbit-png.so", file);
    // The names exchanged: beside the module, or beside the folder.
    std::string one;
    std::string other;
    if (wholeFolder) {
      const std::string bad = lib + "/modules-other";
      fs::create_directories(bad);
      fs::copy_file(PLANTED_MODULE_PATH, bad + "/orbit-png.so");
      fs::permissions(bad + "/orbit-png.so", file);
      fs::permissions(bad, fs::perms::all);
      one = modules;
      other = bad;
    } else {
      fs::copy_file(PLANTED_MODULE_PATH, modules + "/other.so");
      fs::permissions(modules + "/other.so", file | fs::perms::others_write);
      one = modules + "/orbit-png.so";
      other = modules + "/other.so";
    }
    fs::permissions(modules, sound);
    if (renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
      GTEST_SKIP() << "no atomic exchange of names here: " << std::strerror(errno);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
      while (!stop) {
        if (renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
          ++swaps;
      }
    });
    // The runs side by side, each a chance for the swap to fall between
    // the check and the load.
    std::atomic<int> saved{0};
    std::atomic<int> refused{0};
    std::atomic<int> planted{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] {
        const std::string pictures = folder.path() + "/pictures" + std::to_string(i);
        fs::create_directories(pictures);
        const std::string marker = folder.path() + "/marker" + std::to_string(i);
        JobSetup setup;
        setup.env = {"XDG_PICTURES_DIR=" + pictures, "ORBIT_PLANTED_MARKER=" + marker};
        JobRun run((folder.path() + "/bin/ORBFINE").c_str(), setup);
        EXPECT_TRUE(run.waitForScreen(kRunQuestion)) << what << "\n" << run.screenText();
        run.type(kF12);
        std::this_thread::sleep_for(milliseconds(300));
        run.type("n\r");
        const int status = run.waitForEnd();
        EXPECT_TRUE(exitedWith(status, 0)) << what << ": " << describe(status);
        const bool marked = fs::exists(marker);
        const bool picture = !fs::is_empty(pictures);
        const std::string said = saidAfterHandBack(run);
        const bool refusal = said.find("can be written by others") != std::string::npos;
        EXPECT_FALSE(marked) << what << ": the planted module ran";
        EXPECT_TRUE(picture != refusal) << what << ": saved " << picture << ", said " << said;
        planted += marked ? 1 : 0;
        saved += picture ? 1 : 0;
        refused += refusal ? 1 : 0;
      });
    }
    for (std::thread& t : runs) t.join();
    stop = true;
    swapper.join();
    // For the clean-up: either name may hold the open folder.
    fs::permissions(one, fs::perms::owner_all);
    fs::permissions(other, fs::perms::owner_all);
    figure += std::string(figure.empty() ? "" : "; ") + what + " " + std::to_string(swaps) +
              " times during " + std::to_string(kRuns) + " runs: " + std::to_string(saved) +
              " saved with the sound module, " + std::to_string(refused) + " refused, " +
              std::to_string(planted) + " ran the planted one";
  }
}

// The days the status line shows (its first figure), or -1.
double daysShown(JobRun& run) {
  const std::string text = run.screenText();
  std::size_t row = text.rfind('\n', text.size() > 1 ? text.size() - 2 : 0);
  row = row == std::string::npos ? 0 : row + 1;
  char* end = nullptr;
  const double days = std::strtod(text.c_str() + row, &end);
  return end == text.c_str() + row ? -1.0 : days;
}

// 39. A paced run whose time of day jumps by hours (libfaketime: the
// real-time clock five hours on, or back, while the monotonic clock, and
// with it the pace, goes on): the days go on at the pace's rate, neither
// stalled nor in a burst, and the stop question still comes when the
// clock's minute ends.
void pacedRunAcrossClockJumps(std::string& figure) {
  const std::string faketime = testing_support::libfaketimePath();
  if (faketime.empty()) GTEST_SKIP() << "no libfaketime (Debian's libfaketime package)";
  struct Result {
    double before = 0;  // days a second before the jump
    double across = 0;  // days the second after it (the offset read in it)
    double asked = -1;  // s after the jump, or -1
  };
  const int jumps[] = {5 * 3600, -5 * 3600};
  Result results[2];
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    runs.emplace_back([&, i] {
      TempFolder folder;
      const std::string offsetFile = folder.path() + "/offset";
      auto putForward = [&](long long offset) {
        const std::string part = offsetFile + ".part";
        std::ofstream(part) << (offset < 0 ? "" : "+") << offset << "\n";
        std::rename(part.c_str(), offsetFile.c_str());
      };
      putForward(0);
      JobSetup setup;
      setup.env = testing_support::faketimeEnvironment(faketime, offsetFile);
      setup.args = {"--pace=600"};
      const auto beforeTheMinutes = Clock::now();
      JobRun run(ORBFINE_PATH, setup);
      if (!startTheLoop(run, 1)) {
        ADD_FAILURE() << jumps[i] << ": " << run.screenText();
        return;
      }
      const double d0 = daysShown(run);
      std::this_thread::sleep_for(milliseconds(1000));
      const double d1 = daysShown(run);
      // Hours on or back, and the minute's end some 3 s from now.
      const double since = msSince(beforeTheMinutes) / 1000.0;
      const auto jumped = Clock::now();
      putForward(jumps[i] + 57 - static_cast<long long>(std::ceil(since)));
      std::this_thread::sleep_for(milliseconds(1000));
      const double d2 = daysShown(run);
      const bool asked = run.waitForScreen(kStopQuestion, 10'000);
      results[i] = {d1 - d0, d2 - d1, asked ? msSince(jumped) / 1000.0 : -1.0};
      run.type("y\r");
      const int status = run.waitForEnd();
      EXPECT_TRUE(exitedWith(status, 0)) << jumps[i] << ": " << describe(status);
    });
  }
  for (std::thread& t : runs) t.join();
  for (int i = 0; i < 2; ++i) {
    const Result& r = results[i];
    const std::string what = (jumps[i] > 0 ? "5 h on" : "5 h back");
    EXPECT_GT(r.before, 0.0) << what;
    // The same pace across the jump: neither stalled nor in a burst.
    EXPECT_GT(r.across, 0.8 * r.before) << what;
    EXPECT_LT(r.across, 1.25 * r.before) << what;
    EXPECT_GE(r.asked, 0.0) << what << ": no stop question";
    EXPECT_LT(r.asked, 6.0) << what;
    figure += std::string(figure.empty() ? "" : "; ") + what + ": " + fixed(r.before, 1) +
              " days the second before, " + fixed(r.across, 1) + " the second across, " +
              (r.asked >= 0 ? "the stop question " + fixed(r.asked, 1) + " s after"
                            : std::string("NO stop question"));
  }
}

struct Condition {
  int number;
  const char* name;
  std::function<void(std::string&)> run;
};

const std::vector<Condition>& conditions() {
  static const std::vector<Condition> table = {
      {1, "StaleDisplay", [](std::string& f) { staleDisplay(f, false); }},
      {1, "StaleDisplayAndWaylandDisplay", [](std::string& f) { staleDisplay(f, true); }},
      {2, "StandardInputClosed", closedInput},
      {2, "StandardOutputClosed", closedOutput},
      {3, "SlowProducerTerminalOnlyShows", slowProducer},
      {4, "SignalWhileTheTranscriptIsBlocked", signalWhileTranscriptBlocked},
      {4, "SignalWhileTheTerminalIsBlocked", signalWhileTerminalBlocked},
      {5, "SignalsIgnoredAtStart", ignoredSignals},
      {6, "NonBlockingOutput", nonBlockingOutput},
      {7, "VeryLongLine", longLine},
      {8, "LargePaste", largePaste},
      {9, "StopThenContinueAtOnce", stopThenContinue},
      {10, "XServerGoesAway", displayGone},
      {11, "FullDisk", fullDisk},
      {12, "X10MouseReport", mouseReport},
      {13, "LightTheme", lightTheme},
      {14, "NoAlternateScreen", noAlternateScreen},
      {15, "VideoDriverForcedWithADesktop", videoDriverForced},
      {16, "FloodWhileTheLoopRuns", floodWhileTheLoopRuns},
      {17, "DumbTerminal", dumbTerminal},
      {18, "LocaleCharsets", localeCharsets},
      {19, "WindowDestroyedByAnotherClient", windowDestroyedByAnotherClient},
      {20, "UnreadableStandardInput", unreadableInput},
      {21, "PlantedModule", plantedModule},
      {22, "WindowConnectionKilled", windowConnectionKilled},
      {23, "ScaleBeyondTheScreen", scaleBeyondTheScreen},
      {24, "PictureKilledDuringTheWrite", pictureKilledDuringTheWrite},
      {25, "PictureNamesTakenBySymlinks", pictureNamesTakenBySymlinks},
      {26, "WindowKeysWithPipedAnswers", windowKeysWithPipedAnswers},
      {27, "ACellNoTerminalHas", aCellNoTerminalHas},
      {28, "AnswersOnASlowLine", answersOnASlowLine},
      {29, "AnswersAfterTheEnd", answersAfterTheEnd},
      {30, "UserDirsThatIsNoSmallFile", userDirsThatIsNoSmallFile},
      {31, "ModuleCutShort", moduleCutShort},
      {32, "ModuleThatIsAFifo", moduleThatIsAFifo},
      {33, "CrLineEnds", crLineEnds},
      {34, "EndingSignalWhileTheXServerIsStopped", endingSignalWhileTheXServerIsStopped},
      {35, "PictureFlood", pictureFlood},
      {36, "GconvWithoutModules", gconvWithoutModules},
      {37, "ResizeStorm", resizeStorm},
      {38, "ModuleFolderSwapped", moduleFolderSwapped},
      {39, "PacedRunAcrossClockJumps", pacedRunAcrossClockJumps},
  };
  return table;
}

class HostileConditions : public testing::TestWithParam<std::size_t> {};

TEST_P(HostileConditions, HandledSoundly) {
  const Condition& c = conditions()[GetParam()];
  std::string figure;
  c.run(figure);
  std::printf("condition %d, %s: %s\n", c.number, c.name, figure.c_str());
  RecordProperty("figure", figure);
}

INSTANTIATE_TEST_SUITE_P(Everyday, HostileConditions,
                         testing::Range<std::size_t>(0, conditions().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           const Condition& c = conditions()[info.param];
                           char prefix[8];
                           std::snprintf(prefix, sizeof prefix, "C%02d_", c.number);
                           return std::string(prefix) + c.name;
                         });

}  // namespace
