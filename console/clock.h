// SPDX-License-Identifier: MIT
// The time of day, as the clock service gives it to the main line.
#pragma once

#include <string_view>

namespace console {

// "hh:mm:ss": each field two decimal digits with a leading zero.
struct ClockText {
  char chars[8];
  std::string_view view() const { return {chars, 8}; }
};

// The text of a time of day rounded to the nearest second: a fraction of
// half a second or more adds one second, carried into the minute and the
// hour. The hour is not wrapped: 23:59:59.50 reads 24:00:00.
ClockText roundedClockText(int hour, int minute, int second, bool addSecond);

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day, rounded to the nearest second. Called once on
  // every pass of the main loop, so it must be cheap.
  virtual ClockText timeOfDay() = 0;
};

// A clock that stands at one time of day: no stop question comes unless
// one is due then.
class StandingClock final : public Clock {
 public:
  explicit StandingClock(ClockText text) : text_(text) {}
  ClockText timeOfDay() override { return text_; }

 private:
  ClockText text_;
};

// A reading of a real-time clock: whole seconds since 1970 and the
// nanoseconds into the second.
struct WallTime {
  long long seconds = 0;
  long nanoseconds = 0;
};

// The hour, minute and second of the local time of day.
struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The text of a real-time clock's readings, as the real clock gives it
// (displays/system_clock.h): each reading rounded to the nearest second,
// the text made again only when the shown second changes (twice in a
// second: at the whole second, and at the half where rounding moves on),
// so that a read that changes nothing costs a comparison. A leap second
// (second 60 of the local time) shows as the last second of its minute.
class TimeOfDayText {
 public:
  // How a second since 1970 reads in the local time zone; `context` is
  // handed back.
  using LocalOf = LocalTime (*)(void* context, long long seconds);

  explicit TimeOfDayText(LocalOf local, void* context = nullptr)
      : local_(local), context_(context) {}

  // The text of a reading.
  ClockText at(WallTime now) {
    const long long half = now.seconds * 2 + (now.nanoseconds >= 500'000'000L ? 1 : 0);
    if (half != cachedHalf_) convert(now.seconds, half);
    return cached_;
  }

 private:
  // The calendar conversion, only when the shown second changes.
  void convert(long long seconds, long long half);

  LocalOf local_;
  void* context_;
  // The half second last converted (seconds x 2, +1 from the half on), and
  // its text.
  long long cachedHalf_ = -1;
  ClockText cached_{};
};

}  // namespace console
