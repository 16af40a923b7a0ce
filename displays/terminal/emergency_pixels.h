// SPDX-License-Identifier: MIT
// What the crash restore of the terminal display writes first while
// pixels are shown: the string terminator (a crash may cut an image in
// the middle), then what takes the picture away (the kitty image). Kept
// where a crash handler may read it: set by the display, read with
// async-signal-safe steps only; the length is set only once the bytes are
// in place.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "displays/terminal/escapes.h"

namespace displays::terminal {

class EmergencyPixels {
 public:
  // `handBack` while `pixels` are shown; nothing otherwise, or when it
  // does not fit.
  void set(std::string_view handBack, bool pixels) {
    length_.store(0);
    if (!pixels || kStringTerminator.size() + handBack.size() > sizeof bytes_) return;
    std::memcpy(bytes_, kStringTerminator.data(), kStringTerminator.size());
    if (!handBack.empty()) {
      std::memcpy(bytes_ + kStringTerminator.size(), handBack.data(), handBack.size());
    }
    length_.store(kStringTerminator.size() + handBack.size());
  }
  // The bytes to write, empty for none.
  std::string_view bytes() const { return {bytes_, length_.load()}; }

 private:
  char bytes_[64] = {};
  std::atomic<std::size_t> length_{0};
};

}  // namespace displays::terminal
