// SPDX-License-Identifier: MIT
#include "console/clock.h"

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

void TimeOfDayText::convert(long long seconds, long long half) {
  LocalTime t = local_(context_, seconds);
  // A leap second (second 60) is shown as the last second of its minute.
  if (t.second > 59) t.second = 59;
  cached_ = roundedClockText(t.hour, t.minute, t.second, (half & 1) != 0);
  cachedHalf_ = half;
}

}  // namespace console
