// SPDX-License-Identifier: MIT
// The console in a browser page: the compositor's 640 x 400 frame (the
// same picture the window shows) painted on the page's canvas, keys from
// the page.
//
// The main line blocks as everywhere else; the page stays alive because
// the display lets the browser run at every frame of the main loop and
// whenever it waits for a key (Page::yield, Page::waitForEvent).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "console/display.h"
#include "displays/frame_pacer.h"
#include "displays/pace_control.h"
#include "displays/picture/compositor.h"
#include "displays/web/page.h"

namespace displays::web {

using console::Key;
using console::KeyKind;
using console::Moment;
using console::Screen;
using console::TextGrid;

class WebDisplay final : public console::Display, public console::Keyboard {
 public:
  explicit WebDisplay(Page& page) : page_(page) {}

  // Display. present() paints at once; idle() at most about 60 times a
  // second, when it also lets the browser run, and costs a counter
  // decrement otherwise. The screen passed last must outlive the next
  // readKey() (what it shows is drawn from it).
  void present(const Screen& screen, Moment moment) override;
  void idle(const Screen& screen) override {
    ++passes_;
    waiting(screen);
  }
  // A paced loop's sleep: as idle(), but no pass.
  void waiting(const Screen& screen) override {
    std::int64_t now = 0;
    if (pacer_.due(now)) look(screen, now);
  }
  void beep() override { page_.beep(); }

  // Keyboard. Keys typed while the loop runs wait, in order, for the next
  // readKey().
  Key readKey() override;
  void discardTypeahead() override;
  void pause() override;
  // The answer goes to the page, for its link to the launch.
  void entryEnded(std::string_view sjisText) override;

  // After a run: the last screen stays, the page says (and announces)
  // that a key runs the program again, and this returns at the next key
  // (keys typed before the run ended do not count).
  void awaitAnotherRun();

  // Passes of the main loop seen (idle() calls).
  std::uint64_t passes() const { return passes_; }

  // The pace the page's control chooses is handed to `control` at the
  // frames of the main loop (and once before the first).
  void setPaceControl(PaceControl* control);

 private:
  // Moves the page's queued events into keys_.
  void takeEvents();
  void showFrame(const Screen& screen);
  bool screenChanged(const Screen& screen) const;
  bool textChanged(const TextGrid& text) const;  // against the text shown last

  // At the frame rate (`now` when the pacer said a frame was due): paints
  // what changed, lets the browser run, takes a change of the pace
  // control.
  void look(const Screen& screen, std::int64_t now);
  // Hands a change of the page's pace control to the pace control.
  void followPaceControl();
  // Announces the text rows that changed since the last announcement or
  // answer (all but the status line's row), `ending` after them; the
  // cursor's row last when `question`.
  void announceNew(const TextGrid& text, bool question, std::string_view ending = {});

  Page& page_;
  PaceControl* paceControl_ = nullptr;
  long long shownPace_ = 0;       // the control's pace last handed on
  picture::RgbFrame frame_;       // in the page's byte order, the cursor lit
  picture::RgbFrame unlitFrame_;  // the same without the cursor
  std::deque<Key> keys_;          // typed and not yet read

  // What the frame was composed from, to tell whether idle() must compose
  // again: the screen, its plane's change count, its text.
  const Screen* screen_ = nullptr;
  const Screen* current_ = nullptr;  // the screen given last, shown or not
  std::uint64_t planeChanges_ = 0;
  TextGrid text_;
  bool textShown_ = false;

  // The text as a screen reader last heard it: announced, or typed.
  TextGrid said_;

  std::uint64_t passes_ = 0;
  FramePacer pacer_;  // when idle() paints and yields
};

}  // namespace displays::web
