// SPDX-License-Identifier: MIT
// The two small interfaces through which the console meets the outside: a
// display that shows the screen, and a keyboard that hands over keys.
//
// The console never knows which display it has; tests use fakes or the
// null display (displays/none/). A display or keyboard ends a run early
// by the exceptions of ways_out.h.
#pragma once

#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/ways_out.h"

namespace console {

// When the console asks a display to show the screen.
enum class Moment {
  kQuestion,   // a question's entry begins, just before its answer is read
  kBeforeKey,  // a key is about to be awaited
  kEnd,        // the run ends
};

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen as it now stands.
  virtual void present(const Screen& screen, Moment moment) = 0;
  // Called once every pass of the main loop. A display may repaint here,
  // but never more often than it needs to (about 60 times a second at
  // most), and must return quickly.
  virtual void idle(const Screen& screen) { (void)screen; }
  // Called while the main loop is held between two passes (whoever holds
  // it back), at least once a frame, so that the display keeps answering;
  // by default as idle().
  virtual void waiting(const Screen& screen) { idle(screen); }
  // The entry is full or the key has no Shift JIS form.
  virtual void beep() {}
  // As present(), asked while more keys are already waiting (a paste): a
  // display may leave the frame out when it showed one less than a frame
  // interval ago, so that keys that come together are handled as a batch.
  // The console calls present() again before it waits for a key.
  virtual void presentSoon(const Screen& screen, Moment moment) { present(screen, moment); }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key.
  virtual Key readKey() = 0;
  // Throws away the keys typed so far and not yet read.
  virtual void discardTypeahead() = 0;
  // The short pause of the key wait, before the keys typed so far are
  // discarded.
  virtual void pause() {}
  // Whether a key is already there, so that readKey() returns at once.
  virtual bool keyWaiting() { return false; }
  // An entry was ended with Enter holding `sjisText` (before it is read as
  // an answer): a keyboard may keep the answers given, as the page does
  // for its link that replays a launch.
  virtual void entryEnded(std::string_view sjisText) { (void)sjisText; }
};

}  // namespace console
