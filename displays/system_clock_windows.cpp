// SPDX-License-Identifier: MIT
#include <windows.h>

#include <ctime>

#include "displays/system_clock.h"

namespace displays {

namespace {

// From 1601-01-01, the system time's start, to 1970-01-01, in its 100 ns
// units.
constexpr unsigned long long kUnitsTo1970 = 116'444'736'000'000'000ULL;

// Inline in timeOfDay: the read of every pass is one call. The system
// time as the timer's tick last set it, a read of shared memory that costs
// a few nanoseconds: the coarse clock of Windows.
inline console::WallTime coarseNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long units =
      ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
      kUnitsTo1970;
  return console::WallTime{static_cast<long long>(units / 10'000'000),
                           static_cast<long>(units % 10'000'000) * 100};
}

// How the second `seconds` since 1970 reads in the local time zone.
console::LocalTime localTimeOf(void*, long long seconds) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  localtime_s(&local, &t);
  return console::LocalTime{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace

SystemClock::SystemClock() : text_(localTimeOf) {}

console::ClockText SystemClock::timeOfDay() { return text_.at(coarseNow()); }

}  // namespace displays
