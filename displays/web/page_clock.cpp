// SPDX-License-Identifier: MIT
#include "displays/web/page_clock.h"

#include <cmath>

namespace displays::web {

ClockText PageClock::read() {
  const std::uint64_t turns = page_.turns();
  const double ms = page_.nowMs();
  if (turns != turns_) {
    stride_ = 1;  // any time may have passed: measure afresh
  } else if (ms == lastReadMs_) {
    if (stride_ < kMaxStride) stride_ *= 2;
  } else if (ms - lastReadMs_ > 1.0 && stride_ > 1) {
    stride_ /= 2;
  }
  turns_ = turns;
  lastReadMs_ = ms;
  countdown_ = stride_ - 1;

  const double second = std::floor(ms / 1000.0);
  const bool roundUp = ms - second * 1000.0 >= 500.0;
  if (second != cachedSecond_ || roundUp != cachedRoundUp_) {
    const LocalTime t = page_.localTime(second * 1000.0);
    cached_ = console::roundedClockText(t.hour, t.minute, t.second, roundUp);
    cachedSecond_ = second;
    cachedRoundUp_ = roundUp;
  }
  return cached_;
}

}  // namespace displays::web
