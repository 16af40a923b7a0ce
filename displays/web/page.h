// SPDX-License-Identifier: MIT
// What a browser page offers the console: a canvas to paint, the keys
// typed into the page, a way to let the browser run, and the browser's
// clock.
//
// The browser build implements it with the page's JavaScript
// (bridge/); tests with a fake. Everything above it (the web
// display, its keyboard and clock) is plain C++ and runs in the tests.
#pragma once

#include <cstdint>
#include <string>

namespace displays::web {

// What the page saw: text (typed, committed by an input method, pasted;
// UTF-8) or one of the keys that bring no text.
enum class PageEventKind : int {
  kText = 0,
  kEnter = 1,
  kBackspace = 2,
  kDelete = 3,
  kLeft = 4,
  kRight = 5,
  kHome = 6,
  kEnd = 7,
  kBreak = 8,     // CTRL+C
  kOtherKey = 9,  // a key with no meaning for an entry (Escape, Tab, F1, ...)
};

struct PageEvent {
  PageEventKind kind = PageEventKind::kOtherKey;
  std::string text;  // kText only
};

// The latest pause of the page's main loop (its pause control or the
// space bar): while paused, the loop stands still inside yield() or sleep().
struct PauseSpan {
  std::uint64_t count = 0;  // pauses ended so far
  double startMs = 0.0;     // the latest one, on the clock of nowMs()
  double endMs = 0.0;
};

// What comes with a frame to paint.
struct PaintFacts {
  // While an entry waits, where its cursor stands (from 1), so that an
  // input method puts its candidates there; 0 and 0 otherwise.
  int cursorRow = 0;
  int cursorColumn = 0;
  // While an entry waits, the same frame without the cursor: the page
  // blinks the cursor's cell between the two (the frame itself shows it
  // lit, as a picture of the screen does). Null otherwise.
  const std::uint8_t* unlit = nullptr;
};

struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Page {
 public:
  virtual ~Page() = default;

  // Shows a 640 x 400 frame, four bytes a pixel (red, green, blue, 255),
  // rows top to bottom; `facts` say what else the page needs to know.
  virtual void paint(const std::uint8_t* rgba, const PaintFacts& facts) = 0;
  // The console's text as it now stands: 25 rows of UTF-8, trailing blanks
  // trimmed, each ended by a line feed. The page keeps it beside the
  // canvas for screen readers and copying. Given when it changed.
  virtual void showText(const std::string& rows) = 0;
  // Lets the browser run (paint, take events, answer the user) before the
  // main loop goes on. `passes` (of the main loop so far) is for the
  // page's figures.
  virtual void yield(std::uint64_t passes) = 0;
  // Waits until an event is queued or `timeoutMs` has passed; the browser
  // runs meanwhile. Whether an event is queued.
  virtual bool waitForEvent(int timeoutMs) = 0;
  // Takes the oldest queued event; false when there is none.
  virtual bool takeEvent(PageEvent& event) = 0;
  virtual void beep() = 0;
  // The run has ended and a key starts another (true), or it started.
  virtual void showRunEnded(bool ended) = 0;
  // Lets the browser run for about `ms` milliseconds, whatever is typed
  // meanwhile (keys wait for the next question): a paced main loop
  // sleeping until its next frame.
  virtual void sleep(double ms) = 0;
  // The pace chosen on the page's control, outside the console: at most
  // so many passes a second, 0 for as fast as it can.
  virtual long long pace() = 0;

  // Says `text` once to a screen reader (the page's live region): the
  // question that now waits, the messages before it, the end of a run.
  virtual void announce(const std::string& text) = 0;
  // Whether nobody can see the page (another tab in front, the window
  // minimised): nothing needs drawing then.
  virtual bool hidden() = 0;
  // The next of the answers that the page's address gave, as UTF-8, to be
  // typed at the question that now waits; false when none is left.
  virtual bool nextAnswer(std::string& utf8) = 0;
  // An entry ended with Enter holding `utf8`: the page keeps the answers
  // of the run, for a link that replays it.
  virtual void answered(const std::string& utf8) = 0;
  // The latest pause of the loop.
  virtual PauseSpan lastPause() = 0;

  // The browser's clock: milliseconds since 1970 (UTC), and the local time
  // of day at such a moment.
  virtual double nowMs() = 0;
  virtual LocalTime localTime(double ms) = 0;
  // Milliseconds from a fixed moment, never going back (for the key
  // wait's pause).
  virtual double monotonicMs() = 0;
  // How many times the page has let the browser run (yield(),
  // waitForEvent() and sleep() calls so far): across one, the clock may
  // have moved on by any amount. Read on every pass of the main loop, so
  // a plain count rather than a call through the table.
  std::uint64_t turns() const { return turns_; }

 protected:
  // An implementation counts each time it lets the browser run.
  void countTurn() { ++turns_; }

 private:
  std::uint64_t turns_ = 0;
};

}  // namespace displays::web
