// Keys from redirected standard input: each line is one entry, as if typed
// and ended with Enter; a byte 3 acts as CTRL+C; the end of input ends the
// run as a break does.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"

namespace console {

// The keys of one line of UTF-8 input (without its line end): characters
// in their Shift JIS form, kRefused for those Shift JIS cannot hold or
// bytes that are no UTF-8, kBreak for a byte 3, kIgnored for other
// controls; then Enter.
std::vector<Key> keysOfLine(std::string_view line);

class LineKeyboard final : public Keyboard {
 public:
  // An ending signal noted while it waits for input throws SignalEnd (see
  // signals.h).
  explicit LineKeyboard(int inputFd) : fd_(inputFd) {}
  Key readKey() override;
  void discardTypeahead() override { pending_.clear(); }

 private:
  // Reads the next line; false at the end of input.
  bool readLine(std::string& line);

  int fd_;
  std::deque<Key> pending_;
  std::string buffer_;
  bool endOfInput_ = false;
};

}  // namespace console
