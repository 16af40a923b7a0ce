// SPDX-License-Identifier: MIT
#include <ctime>

#include "displays/system_clock.h"

namespace displays {

namespace {

// Inline in timeOfDay: the read of every pass is one call.
inline console::WallTime coarseNow() {
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return console::WallTime{static_cast<long long>(now.tv_sec), static_cast<long>(now.tv_nsec)};
}

// How the second `seconds` since 1970 reads in the local time zone (a
// leap second as second 60, which the text clamps).
console::LocalTime localTimeOf(void*, long long seconds) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  localtime_r(&t, &local);
  return console::LocalTime{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace

SystemClock::SystemClock() : text_(localTimeOf) {}

console::ClockText SystemClock::timeOfDay() { return text_.at(coarseNow()); }

}  // namespace displays
