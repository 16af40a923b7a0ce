// SPDX-License-Identifier: MIT
// The keys of a console that reports key events (the Windows console's
// input records) rather than the bytes a terminal sends: each event, given
// by its plain fields, becomes the bytes a terminal of the xterm family
// would send for it, decoded by the terminal display's own key decoder,
// so that both kinds of keyboard give the same keys (F12 counted the
// same way, characters mapped to Shift JIS the same way).
//
// A character comes as UTF-16: a surrogate pair arrives as two events,
// the high half first; a half without its other half cannot be entered.
// A key without a character is known by its virtual-key code (arrows,
// Home, End, Delete, F12 ...); one that only changes what other keys type
// (Shift, Ctrl, Alt, the locks) gives nothing, as on a terminal. Key
// releases give nothing, except the release of Alt that carries the
// character composed on the numeric keypad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "displays/terminal/key_decoder.h"

namespace displays::terminal {

// One key event, as the console reports it.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t virtualKey = 0;   // the virtual-key code, 0 for none
  char16_t unit = 0;              // the UTF-16 code unit typed, 0 for none
  std::uint32_t controlKeys = 0;  // the state of the modifiers (unused: the character holds them)
  std::uint16_t repeat = 1;       // how many times the key repeats (held down)
};

class ConsoleKeyReader {
 public:
  // Appends the keys `event` gives.
  void take(const ConsoleKeyEvent& event, std::vector<Key>& keys);
  // The F12 presses taken since the last call.
  int takePictureRequests() { return decoder_.takePictureRequests(); }
  // Forgets half a surrogate pair, as when the typed-ahead keys go.
  void reset();

  // The bytes a terminal would send for `event` (none for a release or a
  // modifier alone): for the tests and take().
  std::string bytesOf(const ConsoleKeyEvent& event);

 private:
  KeyDecoder decoder_;
  char16_t highSurrogate_ = 0;  // the first half of a pair, waiting for its second
};

}  // namespace displays::terminal
