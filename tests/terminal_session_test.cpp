// SPDX-License-Identifier: MIT
// The terminal display on a pseudo-terminal: taking the terminal over and
// handing it back, keys, signals, resizes, a closed output, the crash
// restore, and the cost of idle().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "build_speed.h"
#include "displays/signals.h"
#include "displays/terminal/terminal_display.h"
#include "fakes.h"
#include "pseudo_terminal.h"
#include "sim/program.h"

namespace {

using console::Key;
using console::KeyKind;
using console::Moment;
using console::Screen;
using displays::terminal::TerminalDisplay;

using Clock = std::chrono::steady_clock;

// The bytes that end every hand-back: default colours, the cursor shown,
// the screen cleared, the main screen back (the crash restore ends a cut
// frame before them).
constexpr std::string_view kHandBack = "\x1b[0m\x1b[?25h\x1b[2J\x1b[H\x1b[?1049l";

termios modeOf(int fd) {
  termios t{};
  EXPECT_EQ(0, tcgetattr(fd, &t));
  return t;
}

void expectSameMode(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
  EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// A pseudo-terminal whose master side is read all the time by a thread,
// so that the display never waits on a full buffer (or, with `reading`
// false, read by nobody until drain()).
class Pty : public testing_support::PseudoTerminal {
 public:
  explicit Pty(bool reading = true) : PseudoTerminal(optionsFor(reading)) {}
  // Waits up to a second for `needle` to show in the output after `from`.
  bool waitFor(std::string_view needle, std::size_t from = 0) {
    return waitForOutput(needle, from, 1000);
  }

 private:
  static Options optionsFor(bool reading) {
    Options o;
    o.read = reading;
    o.screen = false;
    return o;
  }
};

// Installs the signal handlers for one test and takes them away after.
class SignalsInstalled {
 public:
  SignalsInstalled() { displays::signals::install(); }
  ~SignalsInstalled() { displays::signals::uninstall(); }
};

std::unique_ptr<Screen> screenWith(std::string_view text) {
  auto s = std::make_unique<Screen>();
  s->text.writeText(text);
  return s;
}

std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TEST(TerminalSession, TakesTheTerminalOverAndHandsItBackAsFound) {
  Pty pty;
  const termios before = modeOf(pty.slave());
  {
    TerminalDisplay display(pty.slave(), pty.slave());
    const termios raw = modeOf(pty.slave());
    EXPECT_EQ(0u, raw.c_lflag & (ISIG | ICANON | ECHO | IEXTEN));
    EXPECT_EQ(0u, raw.c_iflag & (IXON | ICRNL));
    EXPECT_EQ(0u, raw.c_oflag & OPOST);
    ASSERT_TRUE(pty.waitFor("\x1b[2J"));
    EXPECT_EQ(0u, pty.output().find("\x1b[?1049h\x1b[?25l\x1b[2J\x1b[H"));
    auto screen = screenWith("Hello");
    display.present(*screen, Moment::kEnd);
    ASSERT_TRUE(pty.waitFor("Hello"));
  }
  expectSameMode(before, modeOf(pty.slave()));
  const std::string out = pty.drain();
  const std::string restore(kHandBack);
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(restore, out.substr(out.size() - restore.size()));
}

TEST(TerminalSession, KeyboardOnlyChangesModesButNotTheScreen) {
  Pty pty;
  const termios before = modeOf(pty.slave());
  {
    TerminalDisplay keyboard(pty.slave(), -1);
    EXPECT_EQ(0u, modeOf(pty.slave()).c_lflag & (ISIG | ICANON | ECHO));
    pty.type("k");
    EXPECT_EQ(Key::character(console::SjisChar{{'k', 0}, 1}), keyboard.readKey());
  }
  expectSameMode(before, modeOf(pty.slave()));
  EXPECT_EQ("", pty.drain());
}

TEST(TerminalSession, DisplayOnlyGivesNoKeysAndKeepsTheSignalKeys) {
  Pty pty;
  const termios before = modeOf(pty.slave());
  {
    TerminalDisplay display(-1, pty.slave());
    // Nobody reads this terminal's keys: its CTRL+C must still end the run
    // (as a signal, which the program notes and acts on), but nothing
    // typed may echo into the picture.
    const termios shown = modeOf(pty.slave());
    EXPECT_EQ(static_cast<tcflag_t>(ISIG), shown.c_lflag & (ISIG | ICANON | ECHO));
    EXPECT_EQ(KeyKind::kEndOfInput, display.readKey().kind);
  }
  expectSameMode(before, modeOf(pty.slave()));
}

TEST(TerminalSession, TheKeyboardsTerminalTurnsSignalKeysOffThroughAnyDescriptor) {
  // Standard input and output are usually two descriptors of one terminal:
  // the one that shows the run is the keyboard too.
  Pty pty;
  const int output = dup(pty.slave());
  {
    TerminalDisplay display(pty.slave(), output);
    EXPECT_EQ(0u, modeOf(output).c_lflag & ISIG);
  }
  close(output);
}

TEST(TerminalSession, TypedBytesBecomeKeys) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  pty.type("a\x1b[D\xe9\x81\x8b\x03\x1a\r\n\x7f");
  EXPECT_EQ(Key::character(console::SjisChar{{'a', 0}, 1}), display.readKey());
  EXPECT_EQ(KeyKind::kLeft, display.readKey().kind);
  EXPECT_EQ(Key::character(console::SjisChar{{0x89, 0x5E}, 2}), display.readKey());  // 運
  EXPECT_EQ(KeyKind::kBreak, display.readKey().kind);
  EXPECT_EQ(KeyKind::kIgnored, display.readKey().kind);  // CTRL+Z is just a key
  EXPECT_EQ(KeyKind::kEnter, display.readKey().kind);
  EXPECT_EQ(KeyKind::kBackspace, display.readKey().kind);  // CR LF was one Enter
}

TEST(TerminalSession, LoneEscapeIsResolvedAfterAShortWait) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  pty.type("\x1b");
  const auto start = Clock::now();
  EXPECT_EQ(KeyKind::kIgnored, display.readKey().kind);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  pty.type("x");
  EXPECT_EQ(Key::character(console::SjisChar{{'x', 0}, 1}), display.readKey());
}

TEST(TerminalSession, DiscardTypeaheadDropsWhatWasTyped) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  pty.type("ab\x1b[");
  EXPECT_EQ('a', display.readKey().ch.bytes[0]);  // 'b' and a half sequence remain
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pty.type("cd");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  display.discardTypeahead();
  pty.type("C");  // would end the half sequence as Right, were it kept
  EXPECT_EQ(Key::character(console::SjisChar{{'C', 0}, 1}), display.readKey());
}

TEST(TerminalSession, EndingSignalEndsTheKeyWait) {
  SignalsInstalled installed;
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  int caught = 0;
  try {
    display.readKey();
  } catch (const console::SignalEnd& end) {
    caught = end.signal;
  }
  sender.join();
  EXPECT_EQ(SIGTERM, caught);
  // Noted for good: the pause and the loop end too.
  EXPECT_THROW(display.pause(), console::SignalEnd);
  auto screen = screenWith("");
  EXPECT_THROW(display.idle(*screen), console::SignalEnd);
}

TEST(TerminalSession, EndingSignalEndsThePause) {
  SignalsInstalled installed;
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGHUP);
  });
  const auto start = Clock::now();
  int caught = 0;
  try {
    display.pause();
  } catch (const console::SignalEnd& end) {
    caught = end.signal;
  }
  sender.join();
  EXPECT_EQ(SIGHUP, caught);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
}

TEST(TerminalSession, PauseWaitsHalfASecond) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  const auto start = Clock::now();
  display.pause();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(490));
  EXPECT_LT(waited, std::chrono::milliseconds(900));
}

TEST(TerminalSession, ResizeRepaintsOrShowsTheNotice) {
  SignalsInstalled installed;
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  auto screen = screenWith("orbit");
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("orbit"));

  std::size_t mark = pty.output().size();
  pty.resize(20, 70);
  raise(SIGWINCH);  // the pty is not the controlling terminal here
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("70 x 20", mark));
  display.present(*screen, Moment::kBeforeKey);  // no picture on a small terminal
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(std::string::npos, pty.output().find("orbit", mark));

  mark = pty.output().size();
  pty.resize(40, 120);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("orbit", mark));
  EXPECT_NE(std::string::npos, pty.output().find("\x1b[2J", mark));
}

TEST(TerminalSession, ResizeDuringTheKeyWaitRepaints) {
  SignalsInstalled installed;
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  auto screen = screenWith("question? ");
  display.present(*screen, Moment::kBeforeKey);
  ASSERT_TRUE(pty.waitFor("question"));
  const std::size_t mark = pty.output().size();
  std::thread helper([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pty.resize(30, 90);
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.type("y");
  });
  EXPECT_EQ('y', display.readKey().ch.bytes[0]);
  helper.join();
  EXPECT_NE(std::string::npos, pty.output().find("question", mark));
}

TEST(TerminalSession, ClosedOutputThrowsOnceAndNeverWritesAgain) {
  Pty pty;
  auto screen = screenWith("x");
  {
    TerminalDisplay display(pty.slave(), pty.slave());
    display.present(*screen, Moment::kQuestion);
    pty.closeMaster();  // the terminal hangs up
    screen->text.writeText("y");
    EXPECT_THROW(display.present(*screen, Moment::kQuestion), console::OutputClosed);
    screen->text.writeText("z");
    EXPECT_NO_THROW(display.present(*screen, Moment::kEnd));
    EXPECT_NO_THROW(display.beep());
    // The destructor hands back what it can, without hanging.
  }
}

TEST(TerminalSession, ClosedPipeThrowsOnce) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ::close(fds[0]);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  {
    // Set-up already fails; the first frame reports it.
    TerminalDisplay display(-1, fds[1]);
    auto screen = screenWith("x");
    EXPECT_THROW(display.present(*screen, Moment::kQuestion), console::OutputClosed);
    EXPECT_NO_THROW(display.present(*screen, Moment::kEnd));
  }
  sigaction(SIGPIPE, &previous, nullptr);
  ::close(fds[1]);
}

// A crash in a child that has taken the terminal over: the emergency
// restore hands the terminal back, then the child dies by the signal.
void crashTest(int signal, void (*crash)()) {
  Pty pty(false);  // no thread: the child is forked
  const termios before = modeOf(pty.slave());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      TerminalDisplay display(pty.slave(), pty.slave());
      crash();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(signal, WTERMSIG(status));
  expectSameMode(before, modeOf(pty.slave()));
  const std::string out = pty.drain();
  EXPECT_EQ(0u, out.find("\x1b[?1049h"));
  const std::string restore(kHandBack);
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(restore, out.substr(out.size() - restore.size()));
}

TEST(TerminalSession, CrashRestoresTheTerminal) {
  crashTest(SIGABRT, [] { abort(); });
  crashTest(SIGSEGV, [] { raise(SIGSEGV); });
  crashTest(SIGFPE, [] { raise(SIGFPE); });
}

TEST(TerminalSession, StackOverflowRestoresTheTerminal) {
  // The handler has a stack of its own: an overflow of the main stack is
  // handled too.
  crashTest(SIGSEGV, [] {
    struct Recurse {
      // Far deeper than any stack: the limit only tells the compiler that
      // the recursion could end.
      static int down(volatile char* previous, long depth) {
        volatile char block[4096];
        block[0] = previous ? previous[0] : 1;
        if (depth > 1'000'000'000L) return block[0];
        // block[1] is never written: its read is what keeps the frame.
        // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
        return down(block, depth + 1) + block[1];
      }
    };
    Recurse::down(nullptr, 0);
  });
}

// An ending signal while the run is busy where nothing looks at the
// notes (a child that has taken the terminal over, then spins): within a
// second the process dies by it all the same, and at once on a second
// one, the terminal handed back by the emergency restore.
TEST(TerminalSession, AnEndingSignalEndsABusyRunWithinASecondASecondOneAtOnce) {
  struct Case {
    const char* what;
    int first;
    int second;  // 0: none
  };
  const Case cases[] = {{"SIGTERM alone", SIGTERM, 0},
                        {"SIGINT alone", SIGINT, 0},
                        {"SIGTERM, then SIGINT", SIGTERM, SIGINT},
                        {"SIGINT twice", SIGINT, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(false);  // no thread: the child is forked
    const termios before = modeOf(pty.slave());
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      displays::signals::install();
      TerminalDisplay display(pty.slave(), pty.slave());
      [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
      std::atomic<unsigned long> spin{0};
      for (;;) spin.fetch_add(1, std::memory_order_relaxed);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);
    const auto sent = Clock::now();
    kill(child, c.first);
    auto lastSent = sent;
    int status = 0;
    pid_t ended = 0;
    const auto waitUntil = [&](Clock::time_point until) {
      while (ended == 0 && Clock::now() < until) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    if (c.second != 0) {
      waitUntil(sent + std::chrono::milliseconds(100));
      EXPECT_EQ(ended, 0) << "ended before the second signal";
      lastSent = Clock::now();
      kill(child, c.second);
    }
    waitUntil(lastSent + std::chrono::seconds(3));
    const double afterLast =
        std::chrono::duration<double, std::milli>(Clock::now() - lastSent).count();
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still busy 3 s after the signal";
      continue;
    }
    std::printf("%s: ended %.1f ms after the %s signal\n", c.what, afterLast,
                c.second != 0 ? "second" : "first");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(c.first, WTERMSIG(status));
    EXPECT_LT(afterLast, c.second != 0 ? 50.0 : 1000.0);
    expectSameMode(before, modeOf(pty.slave()));
    const std::string out = pty.drain();
    EXPECT_EQ(0u, out.find("\x1b[?1049h"));
    const std::string restore(kHandBack);
    ASSERT_GE(out.size(), restore.size());
    EXPECT_EQ(restore, out.substr(out.size() - restore.size()));
  }
}

TEST(TerminalSession, IdleRepaintsAtMostSixtyTimesASecondAndIsCheap) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  auto screen = screenWith("");
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("\x1b[?2026l"));

  // Nothing changes: idle() only counts.
  constexpr int kPasses = 50'000'000;
  const auto start = Clock::now();
  for (int i = 0; i < kPasses; ++i) display.idle(*screen);
  const double nsPerCall =
      std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kPasses;
  std::printf("idle() without a repaint due: %.2f ns per call\n", nsPerCall);
  EXPECT_LT(nsPerCall, 20.0 * testing_support::kSlowdown);

  // The screen changes on every pass for half a second: about 30 frames.
  const std::size_t mark = pty.output().size();
  const auto end = Clock::now() + std::chrono::milliseconds(500);
  for (long i = 0; Clock::now() < end; ++i) {
    screen->text.moveCursor(1, 1);
    screen->text.writeText(std::to_string(i));
    for (int k = 0; k < 1000; ++k) display.idle(*screen);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::size_t frames = count(pty.output().substr(mark), "\x1b[?2026h");
  std::printf("frames in 0.5 s: %zu\n", frames);
  EXPECT_GE(frames, 15u);
  EXPECT_LE(frames, 32u);
}

TEST(TerminalSession, BeepRingsTheBell) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  ASSERT_TRUE(pty.waitFor("\x1b[H"));
  display.beep();
  EXPECT_TRUE(pty.waitFor("\a"));
}

// Keys typed while the main loop runs stay in the terminal until the next
// question, which reads them as if typed there: a "y" answers the stop
// question, a CTRL+C breaks it.
TEST(TerminalSession, KeysTypedWhileTheLoopRunsAnswerTheNextQuestion) {
  struct Case {
    const char* typed;
    sim::EndReason end;
  };
  for (const Case& c :
       {Case{"y\r", sim::EndReason::kStopped}, Case{"\x03", sim::EndReason::kBreak}}) {
    SCOPED_TRACE(c.end == sim::EndReason::kStopped ? "y" : "CTRL+C");
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave());
    console::Console con(display, display, false);
    testing_support::FakeClock clock;
    // The minutes answer is accepted at 00:00; the loop's 3000th reading
    // shows 01:00, the first checkpoint; halfway there the keys are typed.
    clock.timeAt = [&pty, &c](long long n) {
      if (n == 1500) pty.type(c.typed);
      return testing_support::FakeClock::at(1, n >= 3000 ? 1 : 0, 0);
    };
    sim::Program program(con, clock, sim::orbfineConfig());
    pty.type("y\r1\r0\r1\r1\r");
    // Should the keys be lost, the stop question would wait for ever: a
    // watchdog breaks it after a few seconds, and the test fails on the
    // time taken (and, for the "y", on the way the run ended).
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (!done.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done.load()) pty.type("\x03");
    });
    const auto start = Clock::now();
    const sim::EndReason end = program.run();
    done.store(true);
    watchdog.join();
    EXPECT_EQ(end, c.end);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_GE(program.passes(), 2990u);
    const std::string stop = "Are you want to stop now(y/n)?? ";
    EXPECT_EQ(console::rowText(con.screen().text, c.end == sim::EndReason::kStopped ? 23 : 24),
              c.end == sim::EndReason::kStopped ? stop + "y" : stop + "*Break*");
  }
}

// A flood typed while the loop runs (a paste, a key held down): the next
// question gets the first kMaxTypedAhead keys, in order, and the CTRL+C
// typed after the flood; the rest is dropped with a bell.
TEST(TerminalSession, KeysTypedAheadAreCappedAndACtrlCAfterThemIsKept) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave());
  auto screen = screenWith("running");
  display.present(*screen, Moment::kQuestion);
  const std::size_t flood = 3 * TerminalDisplay::kMaxTypedAhead;
  std::string typed;
  for (std::size_t i = 0; i < flood; ++i) typed += static_cast<char>('a' + i % 26);
  typed += '\x03';
  std::atomic<bool> allTyped{false};
  std::thread typist([&] {
    EXPECT_TRUE(pty.typeAll(typed, 10'000));
    allTyped.store(true);
  });
  // The loop's frames read what is typed, with no question to take it,
  // until all of it is typed and a few frames more.
  const auto until = Clock::now() + std::chrono::seconds(10);
  for (int after = 0; Clock::now() < until && after < 20; after += allTyped.load() ? 1 : 0) {
    display.idle(*screen);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  typist.join();
  std::size_t characters = 0;
  for (;; ++characters) {
    const Key key = display.readKey();
    if (key.kind == KeyKind::kBreak) break;
    const auto letter = static_cast<std::uint8_t>('a' + characters % 26);
    ASSERT_EQ(key, Key::character(console::SjisChar{{letter, 0}, 1})) << "key " << characters;
  }
  EXPECT_EQ(characters, TerminalDisplay::kMaxTypedAhead);
  EXPECT_FALSE(display.keyWaiting());
  EXPECT_NE(pty.output().find('\a'), std::string::npos) << "no bell for the dropped keys";
}

// F12 at a question: the saver gets the screen as shown, the line input
// never sees the key, and nothing is written to the terminal; a failure
// only rings the bell.
TEST(TerminalSession, F12AtAQuestionSavesTheScreenAndWritesNothing) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the save fails" : "saved");
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave());
    testing_support::RecordingSaver saver;
    saver.fail = fail;
    display.setPictureSaver(&saver);
    auto screen = screenWith("Question? ");
    display.present(*screen, Moment::kQuestion);
    ASSERT_TRUE(pty.waitFor("\x1b[?2026l"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::size_t mark = pty.output().size();

    pty.type("\x1b[24~x\x1b[24;2~");
    EXPECT_EQ(display.readKey(), Key::character(console::SjisChar{{'x', 0}, 1}));
    pty.type("\r");
    EXPECT_EQ(display.readKey(), Key::of(KeyKind::kEnter));
    ASSERT_EQ(saver.saved.size(), 2u);
    EXPECT_EQ(saver.saved[0][0], "Question?");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Two failures at once ring one bell: the bell is rationed to a few a
    // second.
    EXPECT_EQ(pty.output().substr(mark), fail ? "\a" : "");
  }
}

// F12 typed while the main loop runs is taken out then, at the frame rate,
// with the screen of the loop; the keys typed around it still answer the
// next question, in their order.
TEST(TerminalSession, F12WhileTheLoopRunsLeavesTheOtherKeysForTheNextQuestion) {
  struct Case {
    const char* name;
    const char* typed;
    std::size_t pictures;
    sim::EndReason end;
    int row;
    const char* answer;
  };
  for (const Case& c : {
           Case{"y F12 Enter F12", "y\x1b[24~\r\x1b[24~", 2, sim::EndReason::kStopped, 23, "y"},
           Case{"F12 CTRL+C", "\x1b[24~\x03", 1, sim::EndReason::kBreak, 24, "*Break*"},
       }) {
    SCOPED_TRACE(c.name);
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave());
    testing_support::RecordingSaver saver;
    display.setPictureSaver(&saver);
    console::Console con(display, display, false);
    testing_support::FakeClock clock;
    // The keys are typed at the loop's 1500th reading; the first
    // checkpoint (01:00) comes once every picture is taken, or after two
    // seconds should the loop never take them.
    Clock::time_point typedAt{};
    clock.timeAt = [&](long long n) {
      if (n == 1500) {
        pty.type(c.typed);
        typedAt = Clock::now();
      }
      const bool due = n > 1500 && (saver.saved.size() >= c.pictures ||
                                    Clock::now() - typedAt > std::chrono::seconds(2));
      return testing_support::FakeClock::at(1, due ? 1 : 0, 0);
    };
    sim::Program program(con, clock, sim::orbfineConfig());
    pty.type("y\r1\r0\r1\r1\r");
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      const auto until = Clock::now() + std::chrono::seconds(6);
      while (!done.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done.load()) pty.type("\x03");
    });
    const sim::EndReason end = program.run();
    done.store(true);
    watchdog.join();

    ASSERT_EQ(saver.saved.size(), c.pictures);
    for (const std::vector<std::string>& rows : saver.saved) {
      // Taken while the loop ran: the status line is there, the stop
      // question is not.
      EXPECT_NE(rows[24].find("days accel:1/"), std::string::npos) << rows[24];
      for (const std::string& row : rows) EXPECT_EQ(row.find("Are you want"), std::string::npos);
    }
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(console::rowText(con.screen().text, c.row),
              std::string("Are you want to stop now(y/n)?? ") + c.answer);
  }
}

}  // namespace
