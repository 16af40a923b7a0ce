#include "console/clock.h"

#include <ctime>

namespace console {

ClockText roundedClockText(int hour, int minute, int second, bool addSecond) {
  if (addSecond) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;  // not wrapped: the text then reads 24
      }
    }
  }
  ClockText text{};
  auto two = [](char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
  };
  two(text.chars, hour);
  text.chars[2] = ':';
  two(text.chars + 3, minute);
  text.chars[5] = ':';
  two(text.chars + 6, second);
  return text;
}

ClockText SystemClock::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool roundUp = now.tv_nsec >= 500'000'000L;
  // The calendar conversion runs only when the shown second changes, not on
  // every pass.
  if (now.tv_sec != cachedSecond_ || roundUp != cachedRoundUp_) {
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // A leap second (tm_sec 60) is shown as the last second of its minute.
    cached_ = roundedClockText(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                               roundUp);
    cachedSecond_ = now.tv_sec;
    cachedRoundUp_ = roundUp;
  }
  return cached_;
}

}  // namespace console
