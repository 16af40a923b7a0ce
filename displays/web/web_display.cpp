// SPDX-License-Identifier: MIT
#include "displays/web/web_display.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/screen_text.h"
#include "console/sjis.h"
#include "displays/web/page_keys.h"

namespace displays::web {

namespace {

// The key wait's pause, as in the window.
constexpr double kPauseMs = 500.0;
// How long a wait sleeps before it looks again: an event, or the page shown
// again, ends it sooner (the page blinks the cursor itself).
constexpr int kIdleWaitMs = 60000;
// How long a question of a replayed launch shows before its answer is typed.
constexpr double kAnswerDelayMs = 300.0;
// Said to a screen reader when a run has ended.
constexpr std::string_view kRunEndedText =
    "The run has ended: press a key to run the program again.";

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
  // The frame as a picture shows it, the cursor lit; while an entry
  // waits, the page blinks the cursor itself from the frame without it,
  // so that a waiting entry costs no frames.
  picture::compose(screen, true, kPagePalette, kPageWhite, frame_);
  const TextGrid& t = screen.text;
  PaintFacts facts;
  if (t.cursorVisible()) {
    picture::compose(screen, false, kPagePalette, kPageWhite, unlitFrame_);
    facts.cursorRow = t.row();
    facts.cursorColumn = std::min(t.column(), TextGrid::kColumns);
    facts.unlit = reinterpret_cast<const std::uint8_t*>(unlitFrame_.data());
  }
  page_.paint(reinterpret_cast<const std::uint8_t*>(frame_.data()), facts);
}

void WebDisplay::announceNew(const TextGrid& t, bool question, std::string_view ending) {
  std::string said;
  auto add = [&said](const std::string& row) {
    const std::size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return;
    if (!said.empty()) said += ' ';
    said.append(row, first);
  };
  const int cursorRow = question ? t.row() : 0;
  // The status line's row changes on every pass: it is read in the text
  // beside the canvas when asked for, never announced.
  for (int r = 1; r < TextGrid::kRows; ++r) {
    if (r == cursorRow) continue;
    bool changed = false;
    for (int c = 1; c <= TextGrid::kColumns && !changed; ++c)
      changed = !(t.at(r, c) == said_.at(r, c));
    if (changed) add(rowText(t, r));
  }
  if (cursorRow != 0) add(rowText(t, cursorRow));
  if (!ending.empty()) add(std::string(ending));
  said_ = t;
  if (!said.empty()) page_.announce(said);
}

void WebDisplay::entryEnded(std::string_view sjisText) {
  // What was typed was heard as it was typed.
  if (current_ != nullptr) said_ = current_->text;
  page_.answered(console::SjisCodec::instance().toUtf8(sjisText));
}

bool WebDisplay::screenChanged(const Screen& screen) const {
  if (&screen != screen_ || screen.plane.changes() != planeChanges_) {
    return true;
  }
  const TextGrid& t = screen.text;
  return t.row() != text_.row() || t.column() != text_.column() ||
         t.cursorVisible() != text_.cursorVisible() || textChanged(t);
}

void WebDisplay::present(const Screen& screen, Moment moment) {
  current_ = &screen;
  if (moment == Moment::kQuestion) {
    announceNew(screen.text, true);
    // An answer from the page's address is typed into the entry, as the
    // user would: a bad one is asked again, and the next answer is typed
    // then. The question shows a moment first, so that the replay can be
    // followed.
    std::string answer;
    if (page_.nextAnswer(answer)) {
      if (!page_.hidden() && screenChanged(screen)) showFrame(screen);
      // (A wait for events: the page is at a question, not running.)
      const double until = page_.monotonicMs() + kAnswerDelayMs;
      for (double now = page_.monotonicMs(); now < until; now = page_.monotonicMs()) {
        page_.waitForEvent(std::max(1, static_cast<int>(std::ceil(until - now))));
      }
      PageEvent typed{PageEventKind::kText, answer};
      for (const Key& k : keysOfPageEvent(typed)) keys_.push_back(k);
      keys_.push_back(Key::of(KeyKind::kEnter));
    }
  } else if (moment == Moment::kBeforeKey && !screen.text.cursorVisible()) {
    announceNew(screen.text, false);  // the key wait, after a break or an error report
  }
  if (!page_.hidden() && screenChanged(screen)) showFrame(screen);
  pacer_.restart();
}

void WebDisplay::look(const Screen& screen, std::int64_t now) {
  current_ = &screen;
  // A hidden page is not drawn; the next frame after it shows again is.
  if (!page_.hidden() && screenChanged(screen)) showFrame(screen);
  pacer_.frameDone(now);
  // The browser runs at every frame, whether or not the screen changed,
  // so that the page answers the user while the loop runs.
  page_.yield(passes_);
  // A yield may wait (on the page's thread, for the browser to draw the
  // frame): the next frame comes a frame after this one, but never less
  // than half a frame after the loop goes on, so that a browser slow to
  // draw (a busy machine) still leaves the loop its share.
  pacer_.frameDone(std::max(now, FramePacer::nowNs() - FramePacer::kFrameIntervalNs / 2));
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
    // Nothing is drawn until something changes (the page blinks the
    // cursor). A hidden page is drawn when it shows again: the page ends
    // the wait then.
    if (current_ != nullptr && !page_.hidden() && screenChanged(*current_)) showFrame(*current_);
    page_.waitForEvent(kIdleWaitMs);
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
  if (current_ != nullptr) {
    if (!page_.hidden() && screenChanged(*current_)) showFrame(*current_);
    announceNew(current_->text, false, kRunEndedText);
  } else {
    page_.announce(std::string(kRunEndedText));
  }
  page_.showRunEnded(true);
  for (;;) {
    takeEvents();
    if (!keys_.empty()) break;
    if (current_ != nullptr && !page_.hidden() && screenChanged(*current_)) showFrame(*current_);
    page_.waitForEvent(kIdleWaitMs);
  }
  keys_.clear();
  page_.showRunEnded(false);
}

}  // namespace displays::web
