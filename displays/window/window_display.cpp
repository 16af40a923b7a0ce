// SPDX-License-Identifier: MIT
#include "displays/window/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/sjis.h"
#include "console/utf8.h"
#include "displays/environment.h"
#include "displays/monotonic_clock.h"
#include "displays/signals.h"
#include "displays/window/desktop_video.h"
#include "displays/window/icon.h"
#include "displays/window/x_server_watch.h"

namespace displays::window {

using console::SjisChar;
using console::SjisCodec;
// Thrown here, in the module, and caught by the program. The module's code
// is hidden, its copy of the type's run-time type information too: the C++
// runtime takes an exception of a type of the same name, thrown by another
// shared object, for the catching program's own (libstdc++ compares the
// names where dlopen may leave two copies). tests/window_module_test.cpp
// checks that a closed window ends the program's run.
using console::WindowClosed;
namespace {

/*** Constants ***/

// The cursor's blink: on and off for this long each.
constexpr std::int64_t kBlinkHalfPeriodNs = 500'000'000;
// How long a key wait sleeps at most before it looks at signals again.
constexpr int kWaitSliceMs = 50;
// The key wait's pause.
constexpr std::int64_t kPauseNs = 500'000'000;
constexpr int kDefaultScale = 2;

// The beep: a short square wave, as the machine's buzzer gave.
constexpr int kBeepRate = 22050;
constexpr int kBeepHz = 2000;
constexpr int kBeepMs = 100;

// SDL must not take SIGINT and SIGTERM over: the program's own handlers
// note them (CTRL+C in the terminal it was started from still ends the run
// as a signal does).
//
// The frame is a 640 x 400 picture scaled by a whole number: SDL's own
// software renderer draws it without loading an OpenGL driver, which would
// take some 80 MB and a tenth of a second at start for no gain. (SDL_*
// environment variables still choose otherwise: a hint set here has the
// normal priority.)
void initVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  }
}

// Whether a probe that found a desktop keeps SDL's video started for the
// window that follows. Stopping it in between would close the connection
// to the X server, and an X server whose last client leaves resets itself
// (Xvfb and a bare X server do), refusing the window's own connection a
// moment later. SDL's video is the process's own state; this only counts
// the probe's share of it.
bool probeHoldsVideo = false;

// Starts SDL's video with `driver` (nullptr: as SDL_VIDEODRIVER says), with
// standard error out of sight meanwhile: what the desktop libraries print
// while they look for a desktop that is not there (libwayland's
// "XDG_RUNTIME_DIR is invalid") is no error of the program's. A driver
// that started stays chosen, and started, for the window.
bool videoStarts(const char* driver) {
  if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  bool started = true;
  {
    const QuietStandardError quiet;
    try {
      initVideo();
    } catch (const std::runtime_error&) {
      started = false;
    }
  }
  if (started) {
    if (probeHoldsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);  // an earlier probe's share
    probeHoldsVideo = true;
  } else if (driver != nullptr) {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  return started;
}

}  // namespace

/*** Opening and closing ***/

void WindowDisplay::setWindowClass(const std::string& windowClass) {
  setDesktopWindowClass(windowClass);
}

bool WindowDisplay::available(bool driverAsGiven) {
  if (!desktopNamed()) return false;
  // Asked for by name, the window takes SDL_VIDEODRIVER as the user's own
  // choice of driver.
  if (driverAsGiven && envSet("SDL_VIDEODRIVER")) return videoStarts(nullptr);
  // Chosen by itself, only a desktop's own driver counts: SDL's own order
  // falls through to drivers that show nothing and give no keys
  // (offscreen, dummy) when the desktop named is not there, as a stale
  // DISPLAY over SSH names none; and an environment that forces one of
  // those would open an invisible window while the terminal shows
  // nothing.
  for (const std::string& driver : desktopDrivers()) {
    if (videoStarts(driver.c_str())) return true;
  }
  return false;
}

WindowDisplay::WindowDisplay(std::string_view title)
    : WindowDisplay(window::WindowSettings{std::string(title), {}}) {}

WindowDisplay::WindowDisplay(const window::WindowSettings& settings)
    : title_(settings.title),
      pictures_(settings.pictures),
      pace_(settings.pace),
      titleNoticeNs_(std::int64_t{settings.titleNoticeMs} * 1'000'000) {
  setWindowClass(settings.windowClass);
  initVideo();
  if (probeHoldsVideo) {
    // The window holds the video now: the probe's share goes, the
    // connection stays.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    probeHoldsVideo = false;
  }
  // Scale 2, or the one asked for, where it fits the screen, else the
  // largest whole scale that does: a window mostly off the screen shows
  // little and costs much (at --scale=10, 6400 x 4000 pixels, 100 MB).
  scale_ = settings.scale > 0 ? settings.scale : kDefaultScale;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    while (scale_ > 1 && (picture::kFrameWidth * scale_ > usable.w ||
                          picture::kFrameHeight * scale_ > usable.h)) {
      --scale_;
    }
  }
  if (settings.scale > 0 && scale_ != settings.scale) {
    // Said once, on the terminal the program was started from.
    std::fprintf(stderr, "%s: scale %d does not fit the screen (%d x %d); scale %d instead\n",
                 title_.c_str(), settings.scale, usable.w, usable.h, scale_);
  }
  fullScreen_ = settings.fullScreen;
  window_ = SDL_CreateWindow(
      title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture::kFrameWidth * scale_,
      picture::kFrameHeight * scale_,
      SDL_WINDOW_RESIZABLE | (fullScreen_ ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0}));
  // No vertical sync: a present must never hold the loop up for a frame.
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 picture::kFrameWidth, picture::kFrameHeight);
  }
  if (texture_ == nullptr) {
    const std::string error = SDL_GetError();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("SDL window: " + error);
  }
  SDL_SetWindowMinimumSize(window_, picture::kFrameWidth, picture::kFrameHeight);
  // The icon: the plot frame with an orbit, made by the compositor when
  // the program was built.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(window::kIconPixels), window::kIconSize, window::kIconSize, 32,
      window::kIconSize * 4, SDL_PIXELFORMAT_RGB888);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  watchTheXServer(window_, title_);
  // Text through SDL's text input, so that an input method can enter
  // Japanese.
  SDL_StartTextInput();
  frame_.assign(static_cast<std::size_t>(picture::kFrameWidth) * picture::kFrameHeight, 0);
  lastBlink_ = monotonicNs();
  pacer_.frameDone();
  presentFrame();
}

WindowDisplay::~WindowDisplay() {
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  if (audio_ != 0 || audioFailed_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // A window another client destroyed is left as it is: SDL's teardown
  // would ask the X server about it, and once SDL has put Xlib's own
  // error handler back, the answer would end the process with a dump. The
  // run ends right after; the connection goes with the process.
  if (watchedWindowDestroyed()) return;
  stopWatchingTheXServer();
  SDL_StopTextInput();
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

/*** Frames ***/

void WindowDisplay::showFrame(const Screen& screen) {
  screen_ = &screen;
  planeChanges_ = screen.plane.changes();
  text_ = screen.text;
  picture::compose(screen, blinkOn_, frame_);
  SDL_UpdateTexture(texture_, nullptr, frame_.data(), picture::kFrameWidth * 4);
  presentFrame();
  pacer_.frameDone();
}

// Scales the texture by the largest whole number that fits the window and
// centres it; the rest stays black.
void WindowDisplay::presentFrame() {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  scale_ = std::max(1, std::min(w / picture::kFrameWidth, h / picture::kFrameHeight));
  const SDL_Rect target{(w - picture::kFrameWidth * scale_) / 2,
                        (h - picture::kFrameHeight * scale_) / 2, picture::kFrameWidth * scale_,
                        picture::kFrameHeight * scale_};
  // Black around the picture only where there is an around: a clear of
  // the whole output costs as much as the copy.
  if (target.x != 0 || target.y != 0 || target.w != w || target.h != h) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

picture::RgbFrame WindowDisplay::readBack() {
  // Presenting may leave the back buffer undefined: draw it again first.
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const SDL_Rect target{(w - picture::kFrameWidth * scale_) / 2,
                        (h - picture::kFrameHeight * scale_) / 2, picture::kFrameWidth * scale_,
                        picture::kFrameHeight * scale_};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(target.w) * target.h);
  picture::RgbFrame out(static_cast<std::size_t>(picture::kFrameWidth) * picture::kFrameHeight, 0);
  if (SDL_RenderReadPixels(renderer_, &target, SDL_PIXELFORMAT_RGB888, pixels.data(),
                           target.w * 4) != 0) {
    throw std::runtime_error(std::string("SDL read back: ") + SDL_GetError());
  }
  for (int y = 0; y < picture::kFrameHeight; ++y) {
    for (int x = 0; x < picture::kFrameWidth; ++x) {
      out[static_cast<std::size_t>(y) * picture::kFrameWidth + x] =
          pixels[static_cast<std::size_t>(y * scale_) * target.w + x * scale_] & 0xFFFFFF;
    }
  }
  SDL_RenderPresent(renderer_);
  return out;
}

bool WindowDisplay::screenChanged(const Screen& screen) const {
  if (&screen != screen_ || screen.plane.changes() != planeChanges_) return true;
  const TextGrid& t = screen.text;
  if (t.row() != text_.row() || t.column() != text_.column() ||
      t.cursorVisible() != text_.cursorVisible()) {
    return true;
  }
  for (int r = 1; r <= TextGrid::kRows; ++r) {
    for (int c = 1; c <= TextGrid::kColumns; ++c) {
      if (!(t.at(r, c) == text_.at(r, c))) return true;
    }
  }
  return false;
}

void WindowDisplay::present(const Screen& screen, Moment moment) {
  serviceSignals();
  pumpEvents();
  // A new entry, or a key typed into one, shows the cursor lit at once.
  if (moment != Moment::kEnd) {
    blinkOn_ = true;
    lastBlink_ = monotonicNs();
  }
  showFrame(screen);
  // An input method puts its candidates next to the entry's cursor.
  if (screen.text.cursorVisible()) {
    const int x = picture::kCellWidth * (std::min(screen.text.column(), TextGrid::kColumns) - 1);
    const int y = picture::kCellHeight * (screen.text.row() - 1);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Rect rect{(w - picture::kFrameWidth * scale_) / 2 + x * scale_,
                  (h - picture::kFrameHeight * scale_) / 2 + y * scale_,
                  picture::kCellWidth * scale_, picture::kCellHeight * scale_};
    SDL_SetTextInputRect(&rect);
  }
  pacer_.restart();
}

void WindowDisplay::idle(const Screen& screen) {
  std::int64_t now = 0;
  if (!pacer_.due(now)) return;
  serviceSignals();
  // Events are taken at the frame rate even when nothing changed, so that
  // the window keeps answering the desktop while the loop runs.
  pumpEvents();
  if (screenChanged(screen)) {
    showFrame(screen);
  } else {
    pacer_.frameDone(now);
  }
}

void WindowDisplay::serviceSignals() {
  if (!signals::attention()) return;
  signals::throwIfPending();
  (void)signals::takeResize();  // the terminal's size means nothing here
}

/*** Events and keys ***/

void WindowDisplay::pumpEvents() {
  restoreTitleWhenDue();
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  throwIfDestroyed();
}

void WindowDisplay::throwIfDestroyed() {
  // Destroyed by another client: the run ends as a closed window's does.
  if (watchedWindowDestroyed()) throw WindowClosed{};
}

void WindowDisplay::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw WindowClosed{};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw WindowClosed{};
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        presentFrame();
      }
      break;
    case SDL_TEXTINPUT:
      handleText(event.text.text);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = event.key.keysym.sym;
      const Uint16 mod = event.key.keysym.mod;
      const bool alt = (mod & KMOD_ALT) != 0;
      const bool ctrl = (mod & KMOD_CTRL) != 0;
      if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
        if (event.key.repeat == 0) toggleFullScreen();
        break;
      }
      if (sym == SDLK_F12) {
        if (event.key.repeat == 0) takePicture();
        break;
      }
      if (sym == SDLK_F5 || sym == SDLK_F6) {
        changePace(sym == SDLK_F5 ? slowerPace : fasterPace);
        break;
      }
      // CTRL+C brings no text input event; it is the key of code 3.
      if (ctrl && sym == SDLK_c) {
        keys_.push_back(Key::of(KeyKind::kBreak));
        break;
      }
      switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          keys_.push_back(Key::of(KeyKind::kEnter));
          break;
        case SDLK_BACKSPACE:
          keys_.push_back(Key::of(KeyKind::kBackspace));
          break;
        case SDLK_DELETE:
          keys_.push_back(Key::of(KeyKind::kDelete));
          break;
        case SDLK_LEFT:
          keys_.push_back(Key::of(KeyKind::kLeft));
          break;
        case SDLK_RIGHT:
          keys_.push_back(Key::of(KeyKind::kRight));
          break;
        case SDLK_HOME:
          keys_.push_back(Key::of(KeyKind::kHome));
          break;
        case SDLK_END:
          keys_.push_back(Key::of(KeyKind::kEnd));
          break;
        default:
          break;  // printable keys come as text input
      }
      break;
    }
    default:
      break;
  }
}

// An input method may commit several characters in one event: each is a
// key of its own.
void WindowDisplay::handleText(const char* utf8) {
  const std::string_view text(utf8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n =
        std::min(console::utf8Step(static_cast<unsigned char>(text[i])), text.size() - i);
    const SjisChar c = SjisCodec::instance().fromUtf8(text.substr(i, n));
    keys_.push_back(c.length == 0 ? Key::of(KeyKind::kRefused) : Key::character(c));
    i += n;
  }
}

void WindowDisplay::toggleFullScreen() {
  fullScreen_ = !fullScreen_;
  SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  presentFrame();
}

Key WindowDisplay::readKey() {
  for (;;) {
    serviceSignals();
    pumpEvents();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // The cursor blinks while the entry waits.
    const std::int64_t now = monotonicNs();
    if (screen_ != nullptr && screen_->text.cursorVisible() &&
        now - lastBlink_ >= kBlinkHalfPeriodNs) {
      blinkOn_ = !blinkOn_;
      lastBlink_ = now;
      showFrame(*screen_);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kWaitSliceMs)) handleEvent(event);
    throwIfDestroyed();
  }
}

void WindowDisplay::whileWaiting() {
  serviceSignals();
  pumpEvents();
  keys_.clear();
}

void WindowDisplay::discardTypeahead() {
  pumpEvents();
  keys_.clear();
}

void WindowDisplay::pause() {
  // The window keeps answering through the pause; keys typed in it are
  // kept (the caller discards them next).
  const std::int64_t end = monotonicNs() + kPauseNs;
  for (std::int64_t now = monotonicNs(); now < end; now = monotonicNs()) {
    serviceSignals();
    restoreTitleWhenDue();
    SDL_Event event;
    const int ms =
        static_cast<int>(std::min<std::int64_t>((end - now) / 1'000'000 + 1, kWaitSliceMs));
    if (SDL_WaitEventTimeout(&event, ms)) handleEvent(event);
    throwIfDestroyed();
  }
}

/*** Pictures and the title ***/

void WindowDisplay::takePicture() {
  if (pictures_ == nullptr || screen_ == nullptr) return;
  const picture::PictureResult result = pictures_->save(*screen_);
  showTitleNotice(result.saved ? result.name + " saved" : result.message);
  if (!result.saved) beep();
}

void WindowDisplay::changePace(long long (*step)(long long)) {
  if (pace_ == nullptr) return;
  pace_->setPace(step(pace_->pace()));
  showTitleNotice(paceText(pace_->pace()));
}

std::string WindowDisplay::paceText(long long rate) {
  if (rate == 0) return "as fast as it can";
  const std::string digits = std::to_string(rate);
  // Thousands apart, as 10 000 000.
  std::string text = "pace ";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
    text += digits[i];
  }
  return text + (rate == 1 ? " pass a second" : " passes a second");
}

void WindowDisplay::showTitleNotice(const std::string& notice) {
  const std::string title = title_ + " - " + notice;
  SDL_SetWindowTitle(window_, title.c_str());
  titleRestoreAt_ = monotonicNs() + titleNoticeNs_;
}

void WindowDisplay::restoreTitleWhenDue() {
  if (titleRestoreAt_ == 0 || monotonicNs() < titleRestoreAt_) return;
  titleRestoreAt_ = 0;
  SDL_SetWindowTitle(window_, title_.c_str());
}

std::string WindowDisplay::title() const { return SDL_GetWindowTitle(window_); }

/*** Sound ***/

void WindowDisplay::beep() {
  if (audioFailed_) return;
  if (audio_ == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      audioFailed_ = true;
      return;
    }
    SDL_AudioSpec want{};
    want.freq = kBeepRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audio_ == 0) {
      audioFailed_ = true;
      return;
    }
    SDL_PauseAudioDevice(audio_, 0);
  }
  // A beep already sounding is not lengthened by another.
  if (SDL_GetQueuedAudioSize(audio_) > 0) return;
  std::vector<Sint16> wave(static_cast<std::size_t>(kBeepRate * kBeepMs / 1000));
  const int half = kBeepRate / kBeepHz / 2;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    wave[i] = static_cast<Sint16>((static_cast<int>(i) / half) % 2 ? 4000 : -4000);
  }
  SDL_QueueAudio(audio_, wave.data(), static_cast<Uint32>(wave.size() * sizeof(Sint16)));
}

}  // namespace displays::window
