// SPDX-License-Identifier: MIT
// The window end to end without a screen: SDL's offscreen video driver,
// scripted events pushed into SDL's queue, the presented frame read back.
#include "displays/window/window_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "build_speed.h"
#include "console/console.h"
#include "console/sjis.h"
#include "displays/none/null_display.h"
#include "displays/picture/font.h"
#include "displays/picture/picture.h"
#include "displays/system_clock.h"
#include "fakes.h"
#include "png_reader.h"
#include "sim/plot.h"
#include "sim/program.h"

namespace displays::window {
namespace {

using console::Console;
using console::Display;
using console::Key;
using console::KeyKind;
using console::Moment;
using console::Plane;
using console::Screen;
using console::SjisChar;
using console::SjisCodec;
using console::WindowClosed;
using displays::SystemClock;
using picture::PictureResult;
using picture::PictureSaver;

using Clock = std::chrono::steady_clock;

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before SDL starts its video, so that no desktop is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The software renderer draws into the window's own surface, which the
    // offscreen driver resizes with the window (its OpenGL surface keeps
    // the first size, so a full-screen window would read back black).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    window = std::make_unique<WindowDisplay>("ORBFINE");
  }
  void TearDown() override { window.reset(); }

  static void pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void pushKey(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // readKey(), but a key that never comes fails the test instead of
  // hanging it: a watchdog closes the window after two seconds.
  Key readKeyWithin() {
    const SDL_TimerID watchdog = SDL_AddTimer(
        2000,
        [](Uint32, void*) -> Uint32 {
          SDL_Event e{};
          e.type = SDL_QUIT;
          SDL_PushEvent(&e);
          return 0;
        },
        nullptr);
    Key key = Key::of(KeyKind::kIgnored);
    try {
      key = window->readKey();
    } catch (const WindowClosed&) {
      ADD_FAILURE() << "no key came";
    }
    SDL_RemoveTimer(watchdog);
    return key;
  }

  std::unique_ptr<WindowDisplay> window;
};

std::uint32_t at(const picture::RgbFrame& f, int x, int y) {
  return f[static_cast<std::size_t>(y) * picture::kFrameWidth + x];
}

// Whether the frame shows the double-byte character `utf8` in white at
// row r, column c: every pixel of the 16 x 16 glyph lit, and lit only there.
::testing::AssertionResult showsDoubleByte(const picture::RgbFrame& f, int r, int c,
                                           const char* utf8) {
  const SjisChar ch = SjisCodec::instance().fromUtf8(utf8);
  const std::uint16_t* glyph = picture::doubleGlyph(ch.bytes[0], ch.bytes[1]);
  if (glyph == nullptr) return ::testing::AssertionFailure() << "no glyph for " << utf8;
  const int x0 = 8 * (c - 1);
  const int y0 = 16 * (r - 1);
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 16; ++gx) {
      const bool on = glyph[gy] & (0x8000 >> gx);
      const bool white = at(f, x0 + gx, y0 + gy) == 0xFFFFFF;
      if (on && !white) {
        return ::testing::AssertionFailure()
               << utf8 << " at " << r << "," << c << ": pixel " << gx << "," << gy << " not lit";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(WindowDisplayTest, OpeningShowsTheCaptionsAndTheSunRing) {
  // The first question answered "n": the run ends on the opening screen.
  pushText("n");
  pushKey(SDLK_RETURN);
  Console con(*window, *window, false);
  SystemClock clock;
  sim::Program program(con, clock, sim::orbfineConfig());
  EXPECT_EQ(program.run(), sim::EndReason::kDeclined);

  const picture::RgbFrame shown = window->readBack();
  ASSERT_EQ(shown.size(), 640u * 400u);
  // The window shows exactly the composed frame, scaled.
  EXPECT_TRUE(shown == window->lastFrame());

  // The captions: 春分点の方向 on row 12 and 運動ベクトルの角度。 on row 10,
  // both from column 60, each character across two cells.
  const char* axis[] = {"春", "分", "点", "の", "方", "向"};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(showsDoubleByte(shown, 12, 60 + 2 * i, axis[i]));
  const char* angle[] = {"運", "動", "ベ", "ク", "ト", "ル", "の", "角", "度", "。"};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(showsDoubleByte(shown, 10, 60 + 2 * i, angle[i]));

  // The Sun's ring in yellow around (320, 200): its left and bottom points
  // lie on no line, and every ring pixel of the plane shows yellow unless
  // a line crosses it.
  EXPECT_EQ(at(shown, 317, 200), 0xFFFF00u);
  EXPECT_EQ(at(shown, 320, 203), 0xFFFF00u);
  EXPECT_EQ(at(shown, 320, 200), 0xFFFFFFu);  // the centre: where the lines start
  int yellow = 0;
  const Plane& plane = con.screen().plane;
  for (int y = 195; y <= 205; ++y) {
    for (int x = 315; x <= 325; ++x) {
      if (plane.at(x, y) == sim::kSun) {
        EXPECT_EQ(at(shown, x, y), 0xFFFF00u) << x << "," << y;
        ++yellow;
      }
    }
  }
  EXPECT_GE(yellow, 8);
}

TEST_F(WindowDisplayTest, EventsBecomeKeysInOrder) {
  pushText("a");
  pushText("漢");
  pushText("😀");     // CP932 cannot hold it
  pushText("あい");  // an input method may commit several at once
  pushKey(SDLK_RETURN);
  pushKey(SDLK_KP_ENTER);
  pushKey(SDLK_BACKSPACE);
  pushKey(SDLK_DELETE);
  pushKey(SDLK_LEFT);
  pushKey(SDLK_RIGHT);
  pushKey(SDLK_HOME);
  pushKey(SDLK_END);
  pushKey(SDLK_c, KMOD_LCTRL);
  pushKey(SDLK_F1);  // no meaning for an entry: no key
  pushText("1");

  const auto ch = [](const char* utf8) {
    return Key::character(SjisCodec::instance().fromUtf8(utf8));
  };
  const Key expected[] = {
      ch("a"),
      ch("漢"),
      Key::of(KeyKind::kRefused),
      ch("あ"),
      ch("い"),
      Key::of(KeyKind::kEnter),
      Key::of(KeyKind::kEnter),
      Key::of(KeyKind::kBackspace),
      Key::of(KeyKind::kDelete),
      Key::of(KeyKind::kLeft),
      Key::of(KeyKind::kRight),
      Key::of(KeyKind::kHome),
      Key::of(KeyKind::kEnd),
      Key::of(KeyKind::kBreak),
      ch("1"),
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Key k = readKeyWithin();
    EXPECT_TRUE(k == expected[i]) << "key " << i << ": kind " << int(k.kind) << " length "
                                  << int(k.ch.length);
  }
}

TEST_F(WindowDisplayTest, AltEnterAndF11ToggleFullScreenAndGiveNoKey) {
  pushKey(SDLK_RETURN, KMOD_LALT);
  pushText("1");
  EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("1")));
  EXPECT_TRUE(window->fullScreen());
  pushKey(SDLK_F11);
  pushText("2");
  EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("2")));
  EXPECT_FALSE(window->fullScreen());
  // The frame is still presented whole after the changes of size.
  auto screen = std::make_unique<Screen>();
  screen->plane.drawLine(639, 399, 639, 399, 5);
  window->present(*screen, Moment::kQuestion);
  EXPECT_EQ(at(window->readBack(), 639, 399), 0x00FFFFu);
}

TEST_F(WindowDisplayTest, KeysTypedWhileTheLoopRunsWaitForTheNextQuestion) {
  auto screen = std::make_unique<Screen>();
  window->present(*screen, Moment::kQuestion);
  pushText("7");
  pushKey(SDLK_RETURN);
  // The loop runs for 100 ms: idle takes the events off SDL's queue (so
  // the window keeps answering) and keeps the keys.
  const auto end = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < end) window->idle(*screen);
  SDL_PumpEvents();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
  EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("7")));
  EXPECT_TRUE(readKeyWithin() == Key::of(KeyKind::kEnter));

  pushText("x");
  window->discardTypeahead();
  pushText("y");
  EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("y")));
}

TEST_F(WindowDisplayTest, IdleRepaintsWhatTheLoopDrewAtTheFrameRate) {
  auto screen = std::make_unique<Screen>();
  window->present(*screen, Moment::kQuestion);
  screen->plane.drawLine(100, 100, 100, 100, 2);
  EXPECT_EQ(at(window->lastFrame(), 100, 100), 0x000000u);
  const auto end = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < end) window->idle(*screen);
  EXPECT_EQ(at(window->lastFrame(), 100, 100), 0xFF0000u);
  EXPECT_EQ(at(window->readBack(), 100, 100), 0xFF0000u);
}

double nsPerIdle(Display& display, const Screen& screen, long passes) {
  const auto start = Clock::now();
  for (long i = 0; i < passes; ++i) display.idle(screen);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / passes;
}

TEST_F(WindowDisplayTest, IdleCostsAlmostNothingWhenNoFrameIsDue) {
  auto screen = std::make_unique<Screen>();
  window->present(*screen, Moment::kQuestion);
  none::NullDisplay nothing;
  constexpr long kPasses = 20'000'000;
  // The best of three runs each: the suite runs in parallel with others,
  // and a busy machine only ever makes a run slower.
  double baseline = 1e9;
  double windowCost = 1e9;
  for (int run = 0; run < 3; ++run) {
    baseline = std::min(baseline, nsPerIdle(nothing, *screen, kPasses));
    windowCost = std::min(windowCost, nsPerIdle(*window, *screen, kPasses));
  }
  // Between frames idle() only counts down; reading the clock on every
  // pass would cost some 20 ns more, polling SDL's events a hundred or more.
  EXPECT_LT(windowCost, 4 * baseline + 10.0 * testing_support::kSlowdown)
      << "baseline " << baseline << " ns a pass";
  std::printf("idle: %.2f ns a pass (an empty idle: %.2f ns)\n", windowCost, baseline);
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheWait) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_THROW(window->readKey(), WindowClosed);
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheLoop) {
  auto screen = std::make_unique<Screen>();
  window->present(*screen, Moment::kQuestion);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  const auto end = Clock::now() + std::chrono::seconds(2);
  EXPECT_THROW(
      {
        while (Clock::now() < end) window->idle(*screen);
      },
      WindowClosed);
}

TEST(WindowDisplayAvailable, NeedsADesktop) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string savedDisplay = display ? display : "";
  const std::string savedWayland = wayland ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(WindowDisplay::available());
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
  if (wayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// F12 in the window: the screen shown last goes to the saver, the line
// input gets no key, and the title tells the picture's name (or why there
// is none) for a while, then the program's name again.
TEST_F(WindowDisplayTest, F12SavesTheScreenAndTheTitleTellsWhatCameOfIt) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the save fails" : "saved");
    window.reset();
    testing_support::RecordingSaver saver;
    saver.fail = fail;
    WindowSettings settings;
    settings.title = "ORBWIDE";
    settings.pictures = &saver;
    settings.titleNoticeMs = 300;
    window = std::make_unique<WindowDisplay>(settings);
    EXPECT_EQ(window->title(), "ORBWIDE");

    auto screen = std::make_unique<Screen>();
    screen->text.writeText("Shown? ");
    window->present(*screen, Moment::kQuestion);
    pushKey(SDLK_F12);
    pushText("1");
    EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("1")));
    ASSERT_EQ(saver.saved.size(), 1u);
    EXPECT_EQ(saver.saved[0][0], "Shown?");
    EXPECT_EQ(window->title(),
              fail ? "ORBWIDE - cannot save PICTURE-1.png in /nowhere: No such file or directory"
                   : "ORBWIDE - PICTURE-1.png saved");

    // The notice stays while the loop runs, and goes after its time.
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(150)) window->idle(*screen);
    EXPECT_NE(window->title(), "ORBWIDE");
    while (Clock::now() - start < std::chrono::milliseconds(500)) window->idle(*screen);
    EXPECT_EQ(window->title(), "ORBWIDE");
  }
}

// F5 and F6 step the pace down and up by tens at any moment, and the title
// tells it for a while; without a pace control they do nothing.
TEST_F(WindowDisplayTest, F5AndF6StepThePaceAndTheTitleTellsIt) {
  struct Control final : PaceControl {
    long long pace() const override { return rate; }
    void setPace(long long r) override { rate = r; }
    long long rate = 2000;
  } control;
  window.reset();
  WindowSettings settings;
  settings.title = "ORBFINE";
  settings.pace = &control;
  settings.titleNoticeMs = 300;
  window = std::make_unique<WindowDisplay>(settings);
  auto screen = std::make_unique<Screen>();
  screen->text.writeText("Shown? ");
  window->present(*screen, Moment::kQuestion);
  // At a question: the keys never reach the entry.
  pushKey(SDLK_F5);
  pushText("1");
  EXPECT_TRUE(readKeyWithin() == Key::character(SjisCodec::instance().fromUtf8("1")));
  EXPECT_EQ(control.rate, 1000);
  EXPECT_EQ(window->title(), "ORBFINE - pace 1 000 passes a second");
  // While the loop runs.
  for (const auto& [key, rate, title] :
       std::vector<std::tuple<SDL_Keycode, long long, std::string>>{
           {SDLK_F6, 10'000, "ORBFINE - pace 10 000 passes a second"},
           {SDLK_F6, 100'000, "ORBFINE - pace 100 000 passes a second"},
           {SDLK_F6, 1'000'000, "ORBFINE - pace 1 000 000 passes a second"},
           {SDLK_F6, 10'000'000, "ORBFINE - pace 10 000 000 passes a second"},
           {SDLK_F6, 0, "ORBFINE - as fast as it can"},
           {SDLK_F6, 0, "ORBFINE - as fast as it can"},
           {SDLK_F5, 10'000'000, "ORBFINE - pace 10 000 000 passes a second"}}) {
    pushKey(key);
    const auto start = Clock::now();
    while (control.rate != rate && Clock::now() - start < std::chrono::seconds(2)) {
      window->idle(*screen);
    }
    EXPECT_EQ(control.rate, rate);
    EXPECT_EQ(window->title(), title);
  }
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) window->idle(*screen);
  EXPECT_EQ(window->title(), "ORBFINE");
  EXPECT_EQ(WindowDisplay::paceText(1), "pace 1 pass a second");
}

// F12 while the loop runs: the window hands the loop's own screen to the
// saver at once, and the PNG file holds the compositor's frame of it then.
TEST_F(WindowDisplayTest, F12InTheLoopSavesTheLoopsScreenThen) {
  char folder[] = "/tmp/orbit-window-pictures-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_PICTURES_DIR", folder, 1);
  setenv("XDG_CONFIG_HOME", folder, 1);  // no user-dirs.dirs there
  picture::PictureFiles files(
      "ORBFINE", [](std::string&) { return &picture::writeScreenPng; },
      [] { return std::time_t{0}; });
  // The real saver, and what it was given.
  struct Watching final : PictureSaver {
    explicit Watching(PictureSaver& real) : real_(real) {}
    PictureResult save(const Screen& screen) override {
      given = &screen;
      picture::compose(screen, true, frame);
      return result = real_.save(screen);
    }
    PictureSaver& real_;
    const Screen* given = nullptr;
    picture::RgbFrame frame;
    PictureResult result;
  } watching(files);
  window.reset();
  WindowSettings settings;
  settings.title = "ORBFINE";
  settings.pictures = &watching;
  window = std::make_unique<WindowDisplay>(settings);

  // A real launch; F12 at the 300th pass, and the loop runs on for
  // 100 ms more, so that the window has surely taken it.
  testing_support::ScriptedKeyboard keys;
  keys.line("y").line("1").line("0").line("1").line("1");
  struct Stop {};
  class LoopWindow final : public Display {
   public:
    explicit LoopWindow(WindowDisplay& w) : w_(w) {}
    void present(const Screen& s, Moment m) override { w_.present(s, m); }
    void idle(const Screen& s) override {
      if (++passes_ == 300) {
        pushKey(SDLK_F12);
        pushedAt_ = Clock::now();
      }
      if (passes_ > 300 && Clock::now() - pushedAt_ > std::chrono::milliseconds(100)) throw Stop{};
      w_.idle(s);
    }

   private:
    WindowDisplay& w_;
    long passes_ = 0;
    Clock::time_point pushedAt_{};
  } display(*window);
  Console con(keys, display, false);
  SystemClock clock;
  sim::Program program(con, clock, sim::orbfineConfig());
  EXPECT_THROW(program.run(), Stop);
  unsetenv("XDG_PICTURES_DIR");
  unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(watching.given, &con.screen());
  ASSERT_TRUE(watching.result.saved) << watching.result.message;
  const std::string path = std::string(folder) + "/" + watching.result.name;
  const testing_support::PngImage png = testing_support::readPng(path);
  std::remove(path.c_str());
  rmdir(folder);
  ASSERT_EQ(png.error, "");
  EXPECT_TRUE(png.pixels == watching.frame);
  // It is a picture of the loop: the status line's text is lit on row 25.
  int lit = 0;
  for (int y = 384; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) lit += at(watching.frame, x, y) == 0xFFFFFFu;
  }
  EXPECT_GT(lit, 100);
}

}  // namespace
}  // namespace displays::window
