// SPDX-License-Identifier: MIT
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

WallTime SystemClock::coarseNow() {
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return WallTime{static_cast<long long>(now.tv_sec), static_cast<long>(now.tv_nsec)};
}

LocalTime SystemClock::localNow(long long seconds) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  localtime_r(&t, &local);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  return LocalTime{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec};
}

ClockText SystemClock::timeOfDay() {
  return textAt(source_.now != nullptr ? source_.now(source_.context) : coarseNow());
}

ClockText SystemClock::textAt(WallTime now) {
  const long long half = now.seconds * 2 + (now.nanoseconds >= 500'000'000L ? 1 : 0);
  // The calendar conversion runs only when the shown second changes, not on
  // every pass.
  if (half != cachedHalf_) {
    const LocalTime t = source_.local != nullptr ? source_.local(source_.context, now.seconds)
                                                 : localNow(now.seconds);
    cached_ = roundedClockText(t.hour, t.minute, t.second, (half & 1) != 0);
    cachedHalf_ = half;
  }
  return cached_;
}

}  // namespace console
