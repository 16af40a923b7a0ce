#include "console/web/page_clock.h"

#include <cmath>

namespace console::web {

ClockText PageClock::timeOfDay() {
  const double ms = page_.nowMs();
  const double second = std::floor(ms / 1000.0);
  const bool roundUp = ms - second * 1000.0 >= 500.0;
  if (second != cachedSecond_ || roundUp != cachedRoundUp_) {
    const LocalTime t = page_.localTime(second * 1000.0);
    cached_ = roundedClockText(t.hour, t.minute, t.second, roundUp);
    cachedSecond_ = second;
    cachedRoundUp_ = roundUp;
  }
  return cached_;
}

}  // namespace console::web
