// SPDX-License-Identifier: MIT
// The terminal display and the terminal's pixels, on a pseudo-terminal
// that answers as a real terminal would (the test types the answers): the
// questions asked with the set-up, braille at once, the switch when the
// answers come (never taken as keys), a terminal that never answers, the
// picture taken away at the hand-back, the cell size after a resize.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "console/sjis.h"
#include "displays/signals.h"
#include "displays/terminal/pixels/kitty.h"
#include "displays/terminal/pixels/painters.h"
#include "displays/terminal/terminal_display.h"
#include "pseudo_terminal.h"

namespace {

using console::Moment;
using console::Screen;
using displays::terminal::Graphics;
using displays::terminal::GraphicsChoice;
using displays::terminal::PixelSettings;
using displays::terminal::TerminalDisplay;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHandBack = "\x1b[0m\x1b[?25h\x1b[2J\x1b[H\x1b[?1049l";
constexpr std::string_view kQuestions = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
constexpr std::string_view kKittyOk = "\x1b_Gi=31;OK\x1b\\";

class Pty : public testing_support::PseudoTerminal {
 public:
  Pty() : PseudoTerminal(options()) {}
  bool waitFor(std::string_view needle, std::size_t from = 0) {
    return waitForOutput(needle, from, 2000);
  }
  // The size with its pixel fields, as kitty and xterm set them.
  void resizeInPixels(int rows, int columns, int cellWidth, int cellHeight) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_xpixel = static_cast<unsigned short>(columns * cellWidth);
    ws.ws_ypixel = static_cast<unsigned short>(rows * cellHeight);
    ioctl(master(), TIOCSWINSZ, &ws);
  }

 private:
  static Options options() {
    Options o;
    o.screen = false;
    return o;
  }
};

class SignalsInstalled {
 public:
  SignalsInstalled() { displays::signals::install(); }
  ~SignalsInstalled() { displays::signals::uninstall(); }
};

PixelSettings autoPixels() {
  return {GraphicsChoice::kAuto, displays::terminal::pixels::directPainters()};
}

std::unique_ptr<Screen> questionScreen() {
  auto s = std::make_unique<Screen>();
  s->plane.drawLine(0, 200, 639, 200, 7);
  s->plane.drawCircle(320, 200, 3, 6);
  s->text.writeText(console::sjis("Run (y/n)? "));
  s->text.showCursor(true);
  return s;
}

// Reads what the terminal sent until the display shows `graphics`, as
// the console's own look for typed keys does; no key comes of it.
bool lookUntil(TerminalDisplay& display, Graphics graphics) {
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    EXPECT_FALSE(display.keyWaiting()) << "an answer was taken for a key";
    if (display.graphics() == graphics) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(TerminalPixels, AsksWithTheSetUpShowsBrailleAndSwitchesWhenTheAnswersCome) {
  struct Case {
    const char* name;
    std::string answers;
    Graphics graphics;
    const char* picture;  // what the switch sends
  };
  const Case cases[] = {
      {"kitty", std::string(kKittyOk) + "\x1b[6;20;10t\x1b[?62;22c", Graphics::kKitty,
       "\x1b_Ga=T,"},
      {"sixel", "\x1b[6;20;10t\x1b[?63;1;2;4;6c", Graphics::kSixel, "\x1bP0;1;0q\"1;1;800;20"},
  };
  for (const Case& c : cases) {
    Pty pty;
    std::string out;
    {
      TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
      ASSERT_TRUE(pty.waitFor(kQuestions)) << c.name;
      // The questions ride with the set-up, in the same write.
      EXPECT_EQ(0u, pty.output().find(std::string("\x1b[?1049h\x1b[?25l\x1b[2J\x1b[H") +
                                      std::string(kQuestions)))
          << c.name;
      auto screen = questionScreen();
      display.present(*screen, Moment::kQuestion);
      EXPECT_EQ(Graphics::kBraille, display.graphics()) << c.name;
      ASSERT_TRUE(pty.waitFor("\xe2\xa0")) << c.name << ": braille at once";
      const std::size_t mark = pty.output().size();
      pty.type(c.answers);
      ASSERT_TRUE(lookUntil(display, c.graphics)) << c.name;
      ASSERT_TRUE(pty.waitFor(c.picture, mark)) << c.name;
      // Typed keys still come as keys, the answers taken out between them.
      pty.type("y\x1b[?62;4c\r");
      EXPECT_EQ('y', display.readKey().ch.bytes[0]) << c.name;
      EXPECT_EQ(console::KeyKind::kEnter, display.readKey().kind) << c.name;
      pty.settle(200);
      out = pty.output();
      // No braille after the switch.
      EXPECT_EQ(std::string::npos, out.find("\xe2\xa0", mark)) << c.name;
    }
    out = pty.drain();
    EXPECT_TRUE(out.ends_with(kHandBack)) << c.name;
    if (c.graphics == Graphics::kKitty) {
      // The image is deleted before the screen is handed back.
      EXPECT_TRUE(out.ends_with(std::string(displays::terminal::pixels::kittyDelete()) + "\x1b[0m" +
                                std::string(kHandBack.substr(4))))
          << testing::PrintToString(out.substr(out.size() - 60));
    }
  }
}

TEST(TerminalPixels, ATerminalThatAnswersNothingCostsNothingAndStaysInBraille) {
  Pty pty;
  const auto start = Clock::now();
  TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
  auto screen = questionScreen();
  display.present(*screen, Moment::kQuestion);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50)) << "nothing waited for";
  ASSERT_TRUE(pty.waitFor("Run (y/n)?"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(display.keyWaiting());
  EXPECT_EQ(Graphics::kBraille, display.graphics());
  // Only a graphics answer, no device attributes: a terminal that stopped
  // answering in the middle is not waited for either.
  pty.type(kKittyOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(display.keyWaiting());
  EXPECT_EQ(Graphics::kBraille, display.graphics());
}

// A slow line cuts an answer in pieces further apart than the escape
// wait: while it is owed, its tail is still taken as the answer, and the
// keys after it are keys. One that never ends is given up at the time-out.
TEST(TerminalPixels, AnAnswerCutByASlowLineIsStillAnAnswer) {
  {
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
    ASSERT_TRUE(pty.waitFor(kQuestions));
    for (const char* piece : {"\x1b[6;1", "6;8t\x1b[?6", "3;4c"}) {
      pty.type(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      EXPECT_FALSE(display.keyWaiting()) << piece;
    }
    pty.type("y\r");
    EXPECT_EQ('y', display.readKey().ch.bytes[0]);
    EXPECT_EQ(console::KeyKind::kEnter, display.readKey().kind);
    EXPECT_EQ(Graphics::kSixel, display.graphics()) << "at the answered 8 x 16 cell";
  }
  {
    Pty pty;
    const auto start = Clock::now();
    TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
    ASSERT_TRUE(pty.waitFor(kQuestions));
    pty.type("\x1b[?6");
    // Waited for up to the answers' time-out, then dropped.
    EXPECT_EQ(console::KeyKind::kIgnored, display.readKey().kind);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(2000)) << "a second, not for ever";
    // Past it, a lone ESC is the escape wait's again.
    const auto escape = Clock::now();
    pty.type("\x1b");
    EXPECT_EQ(console::KeyKind::kIgnored, display.readKey().kind);
    EXPECT_LT(Clock::now() - escape, std::chrono::milliseconds(400));
    pty.type("y");
    EXPECT_EQ('y', display.readKey().ch.bytes[0]);
  }
}

// The run ends before the terminal has answered: the hand-back takes what
// is owed (200 ms at most), and nothing is left for the shell to read.
TEST(TerminalPixels, TheHandBackTakesTheAnswersStillOwed) {
  for (const bool answered : {true, false}) {
    Pty pty;
    auto display = std::make_unique<TerminalDisplay>(pty.slave(), pty.slave(), autoPixels());
    ASSERT_TRUE(pty.waitFor(kQuestions));
    std::thread terminal([&] {
      if (!answered) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pty.type("\x1b[6;16;8t\x1b[?62;22c");
    });
    const auto end = Clock::now();
    display.reset();
    const auto took = Clock::now() - end;
    terminal.join();
    EXPECT_EQ(0, pty.unreadInput()) << (answered ? "answered" : "never answered");
    EXPECT_LT(took, std::chrono::milliseconds(400));
    if (answered) {
      EXPECT_GE(took, std::chrono::milliseconds(90));
    }
  }
}

TEST(TerminalPixels, NoPixelsWhenTheAnswersSayNoOrCannotBeRead) {
  {
    // A terminal without either: braille after the answers too.
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
    ASSERT_TRUE(pty.waitFor(kQuestions));
    pty.type("\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\\x1b[?62;22c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(display.keyWaiting());
    EXPECT_EQ(Graphics::kBraille, display.graphics());
  }
  {
    // Sixel without a cell size to scale to: braille.
    Pty pty;
    TerminalDisplay display(pty.slave(), pty.slave(), autoPixels());
    pty.type("\x1b[?63;4c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(display.keyWaiting());
    EXPECT_EQ(Graphics::kBraille, display.graphics());
  }
  {
    // Keys from elsewhere: the terminal is not asked (its answers would
    // go to nobody, or to the shell).
    Pty pty;
    { TerminalDisplay display(-1, pty.slave(), autoPixels()); }
    EXPECT_EQ(std::string::npos, pty.drain().find("\x1b[c"));
  }
  {
    // braille by name asks nothing; no painter (no module) stays braille.
    Pty pty;
    {
      TerminalDisplay display(
          pty.slave(), pty.slave(),
          {GraphicsChoice::kBraille, displays::terminal::pixels::directPainters()});
    }
    EXPECT_EQ(std::string::npos, pty.drain().find("\x1b[c"));
  }
  {
    Pty pty;
    PixelSettings missing{GraphicsChoice::kKitty, [](Graphics, std::string& error) {
                            error = "cannot load the terminal's pixels: not found";
                            return std::unique_ptr<displays::terminal::PixelPainter>();
                          }};
    TerminalDisplay display(pty.slave(), pty.slave(), missing);
    EXPECT_EQ(Graphics::kBraille, display.graphics());
    EXPECT_EQ("cannot load the terminal's pixels: not found", display.pixelsError());
  }
}

TEST(TerminalPixels, NothingButTheCursorAndTheTextAtAQuestion) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave(),
                          {GraphicsChoice::kKitty, displays::terminal::pixels::directPainters()});
  auto screen = questionScreen();
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("\x1b_Ga=T,"));
  pty.settle(100);
  std::size_t mark = pty.output().size();
  display.present(*screen, Moment::kBeforeKey);
  pty.settle(100);
  EXPECT_EQ("", pty.output().substr(mark)) << "nothing changed, nothing sent";
  // A typed character: its cell and the cursor, no image.
  screen->text.writeText(console::sjis("y"));
  display.present(*screen, Moment::kBeforeKey);
  ASSERT_TRUE(pty.waitFor("y", mark));
  pty.settle(100);
  EXPECT_EQ(std::string::npos, pty.output().find("\x1b_G", mark));
  EXPECT_LT(pty.output().size() - mark, 40u) << testing::PrintToString(pty.output().substr(mark));
}

TEST(TerminalPixels, AResizeRedrawsAtTheNewCellSize) {
  SignalsInstalled installed;
  Pty pty;
  pty.resizeInPixels(30, 100, 10, 20);
  TerminalDisplay display(pty.slave(), pty.slave(),
                          {GraphicsChoice::kSixel, displays::terminal::pixels::directPainters()});
  auto screen = questionScreen();
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("\"1;1;800;20"));
  // The font made smaller: the pseudo-terminal's pixel fields say so.
  std::size_t mark = pty.output().size();
  pty.resizeInPixels(40, 120, 7, 14);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("\"1;1;560;14", mark));
  EXPECT_NE(std::string::npos, pty.output().find("\x1b[2J", mark)) << "the old picture cleared";
  // Without pixel fields, the terminal is asked, and its answer redraws.
  mark = pty.output().size();
  pty.resize(40, 120);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("\x1b[16t", mark));
  mark = pty.output().size();
  pty.type("\x1b[6;18;9t");
  ASSERT_TRUE(pty.waitForOutput("\"1;1;720;18", mark, 0) || [&] {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
      EXPECT_FALSE(display.keyWaiting());
      if (pty.waitForOutput("\"1;1;720;18", mark, 10)) return true;
    }
    return false;
  }());
  // Exactly 25 rows: the last row is text (the status line), not pixels.
  mark = pty.output().size();
  pty.resizeInPixels(25, 80, 9, 18);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("\x1b[24;1H\x1bP", mark));
  pty.settle(100);
  EXPECT_EQ(std::string::npos, pty.output().find("\x1b[25;1H\x1bP", mark));
}

// However many cell sizes come at once, they repaint once: the work is
// bounded by the screen, not by the number of answers.
TEST(TerminalPixels, ManyAnswersAtOnceRepaintOnce) {
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave(),
                          {GraphicsChoice::kSixel, displays::terminal::pixels::directPainters()});
  auto screen = questionScreen();
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("\"1;1;640;16"));
  pty.settle(100);
  const std::size_t mark = pty.output().size();
  std::string answers;
  for (int i = 0; i < 150; ++i) answers += "\x1b[6;20;10t\x1b[6;18;9t";
  pty.type(answers);
  ASSERT_TRUE(pty.waitForOutput("\"1;1;720;18", mark, 0) || [&] {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
      EXPECT_FALSE(display.keyWaiting());
      if (pty.waitForOutput("\"1;1;720;18", mark, 10)) return true;
    }
    return false;
  }());
  pty.settle(100);
  const std::string out = pty.output().substr(mark);
  std::size_t repaints = 0;
  for (std::size_t at = out.find("\x1b[1;1H\x1bP"); at != std::string::npos;
       at = out.find("\x1b[1;1H\x1bP", at + 1)) {
    ++repaints;
  }
  // One read takes them all, or two when the terminal splits the write.
  EXPECT_GE(repaints, 1u);
  EXPECT_LE(repaints, 2u);
}

// Too small a terminal shows its notice alone (the clear takes the image
// away); made large again, the picture comes back whole.
TEST(TerminalPixels, ASmallTerminalShowsTheNoticeAndThePictureComesBack) {
  SignalsInstalled installed;
  Pty pty;
  TerminalDisplay display(pty.slave(), pty.slave(),
                          {GraphicsChoice::kKitty, displays::terminal::pixels::directPainters()});
  auto screen = questionScreen();
  display.present(*screen, Moment::kQuestion);
  ASSERT_TRUE(pty.waitFor("\x1b_Ga=T,"));
  std::size_t mark = pty.output().size();
  pty.resize(20, 70);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("70 x 20", mark));
  screen->plane.drawLine(10, 10, 20, 20, 2);
  display.present(*screen, Moment::kQuestion);
  pty.settle(100);
  EXPECT_EQ(std::string::npos, pty.output().find("\x1b_G", mark))
      << "no picture on a small terminal";
  mark = pty.output().size();
  pty.resize(30, 100);
  raise(SIGWINCH);
  display.idle(*screen);
  ASSERT_TRUE(pty.waitFor("\x1b_Ga=T,", mark));
  EXPECT_NE(std::string::npos, pty.output().find("Run (y/n)?", mark));
}

}  // namespace
