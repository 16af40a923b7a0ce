// SPDX-License-Identifier: MIT
// The time of day from the browser's clock.
#pragma once

#include <cstdint>

#include "console/clock.h"
#include "displays/web/page.h"

namespace displays::web {

using console::Clock;
using console::ClockText;

class PageClock final : public Clock {
 public:
  explicit PageClock(Page& page) : page_(page) {}
  // The local time of day rounded to the nearest second.
  //
  // The browser's clock moves in whole milliseconds, and the main loop
  // asks on every pass, about a million times a second: a read on every
  // pass would cost a tenth of the loop and see the same millisecond a
  // thousand times. So the clock is read once every `stride_` calls, the
  // stride kept so that a read finds it moved on by about one
  // millisecond (doubled when it had not moved, halved when it had moved
  // by more), and always at the first call after the page let the
  // browser run. The text given is thus a millisecond or two behind the
  // browser's own clock, which is no finer; for a moment more when the
  // loop suddenly slows down, at most until the display's next frame
  // lets the browser run. The conversion to the local time runs only when
  // the shown second changes.
  //
  // The call of nearly every pass is inline: a count and a look at the
  // page's turns.
  ClockText timeOfDay() override {
    if (countdown_ > 0 && page_.turns() == turns_) {
      --countdown_;
      return cached_;
    }
    return read();
  }

 private:
  // Reads the browser's clock, and makes the text again when the shown
  // second changed.
  ClockText read();

  // A slow loop cannot go unread for long: at a million passes a second
  // this is some 4 ms.
  static constexpr int kMaxStride = 1 << 12;

  Page& page_;
  int stride_ = 1;
  int countdown_ = 0;            // calls left before the next read
  std::uint64_t turns_ = ~0ull;  // the page's turns at the last read
  double lastReadMs_ = -1.0;
  double cachedSecond_ = -1.0;  // whole seconds since 1970 last converted
  bool cachedRoundUp_ = false;
  ClockText cached_{};
};

}  // namespace displays::web
