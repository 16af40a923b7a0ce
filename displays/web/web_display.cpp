#include "displays/web/web_display.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/screen_text.h"
#include "displays/web/page_keys.h"

namespace displays::web {

namespace {

// The cursor's blink: on and off for this long each, as in the window.
constexpr double kBlinkHalfPeriodMs = 500.0;
// The key wait's pause, as in the window.
constexpr double kPauseMs = 500.0;
// How long a wait without a blinking cursor sleeps before it looks again.
constexpr int kIdleWaitMs = 1000;

// The window's colours as the canvas takes its pixels: the bytes red,
// green, blue and 255, which a little-endian word holds lowest first. The
// frame is composed in them, so that it goes to the page as it is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the page's pixels are little-endian words");
constexpr std::uint32_t pageColour(std::uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
constexpr std::array<std::uint32_t, 8> pagePalette() {
  std::array<std::uint32_t, 8> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = pageColour(picture::kPalette[i]);
  return p;
}
constexpr std::array<std::uint32_t, 8> kPagePalette = pagePalette();
constexpr std::uint32_t kPageWhite = pageColour(picture::kTextColour);

}  // namespace

void WebDisplay::takeEvents() {
  PageEvent event;
  while (page_.takeEvent(event)) {
    for (const Key& k : keysOfPageEvent(event)) keys_.push_back(k);
  }
}

bool WebDisplay::textChanged(const TextGrid& t) const {
  for (int r = 1; r <= TextGrid::kRows; ++r) {
    for (int c = 1; c <= TextGrid::kColumns; ++c) {
      if (!(t.at(r, c) == text_.at(r, c))) return true;
    }
  }
  return false;
}

void WebDisplay::showFrame(const Screen& screen) {
  if (!textShown_ || textChanged(screen.text)) {
    std::string rows;
    for (int r = 1; r <= TextGrid::kRows; ++r) {
      rows += rowText(screen.text, r);
      rows += '\n';
    }
    page_.showText(rows);
    textShown_ = true;
  }
  screen_ = &screen;
  planeChanges_ = screen.plane.changes();
  text_ = screen.text;
  shownBlinkOn_ = blinkOn_;
  picture::compose(screen, blinkOn_, kPagePalette, kPageWhite, frame_);
  const TextGrid& t = screen.text;
  const bool entry = t.cursorVisible();
  page_.paint(reinterpret_cast<const std::uint8_t*>(frame_.data()), entry ? t.row() : 0,
              entry ? std::min(t.column(), TextGrid::kColumns) : 0);
}

bool WebDisplay::screenChanged(const Screen& screen) const {
  if (&screen != screen_ || screen.plane.changes() != planeChanges_ || blinkOn_ != shownBlinkOn_) {
    return true;
  }
  const TextGrid& t = screen.text;
  return t.row() != text_.row() || t.column() != text_.column() ||
         t.cursorVisible() != text_.cursorVisible() || textChanged(t);
}

void WebDisplay::present(const Screen& screen, Moment moment) {
  // A new entry, or a key typed into one, shows the cursor lit at once.
  if (moment != Moment::kEnd) {
    blinkOn_ = true;
    lastBlinkMs_ = page_.monotonicMs();
  }
  if (screenChanged(screen)) showFrame(screen);
  pacer_.restart();
}

void WebDisplay::idle(const Screen& screen) {
  ++passes_;
  look(screen);
}

void WebDisplay::waiting(const Screen& screen) { look(screen); }

void WebDisplay::look(const Screen& screen) {
  std::int64_t now = 0;
  if (!pacer_.due(now)) return;
  if (screenChanged(screen)) showFrame(screen);
  pacer_.frameDone(now);
  // The browser runs at every frame, whether or not the screen changed,
  // so that the page answers the user while the loop runs.
  page_.yield(passes_);
  followPaceControl();
  pacer_.restart();
}

void WebDisplay::setPaceControl(PaceControl* control) {
  paceControl_ = control;
  if (paceControl_ != nullptr) {
    shownPace_ = page_.pace();
    paceControl_->setPace(shownPace_);
  }
}

void WebDisplay::followPaceControl() {
  if (paceControl_ == nullptr) return;
  const long long asked = page_.pace();
  if (asked == shownPace_) return;
  shownPace_ = asked;
  paceControl_->setPace(asked);
}

Key WebDisplay::readKey() {
  for (;;) {
    takeEvents();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // The cursor blinks while the entry waits.
    int waitMs = kIdleWaitMs;
    if (screen_ != nullptr && screen_->text.cursorVisible()) {
      const double now = page_.monotonicMs();
      if (now - lastBlinkMs_ >= kBlinkHalfPeriodMs) {
        blinkOn_ = !blinkOn_;
        lastBlinkMs_ = now;
        showFrame(*screen_);
      }
      waitMs = std::max(1, static_cast<int>(std::ceil(lastBlinkMs_ + kBlinkHalfPeriodMs - now)));
    }
    page_.waitForEvent(waitMs);
  }
}

void WebDisplay::discardTypeahead() {
  takeEvents();
  keys_.clear();
}

void WebDisplay::pause() {
  // The page keeps answering through the pause; keys typed in it are kept
  // (the caller discards them next).
  const double end = page_.monotonicMs() + kPauseMs;
  for (double now = page_.monotonicMs(); now < end; now = page_.monotonicMs()) {
    takeEvents();
    page_.waitForEvent(std::max(1, static_cast<int>(std::ceil(end - now))));
  }
}

void WebDisplay::awaitAnotherRun() {
  takeEvents();
  keys_.clear();
  page_.showRunEnded(true);
  for (;;) {
    takeEvents();
    if (!keys_.empty()) break;
    page_.waitForEvent(kIdleWaitMs);
  }
  keys_.clear();
  page_.showRunEnded(false);
}

}  // namespace displays::web
