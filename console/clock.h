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

// The real local time of day.
//
// The main line reads it on every pass, millions of times a second, so a
// read must cost a few nanoseconds. It reads the kernel's coarse real-time
// clock, which costs a fraction of the precise one: it stands at the last
// timer tick (a few milliseconds at most), finer than the second the time
// of day carries. It is never ahead of the precise clock, so a second
// shows a few milliseconds late at most, never early, and every second
// still shows for nearly all of its length. The text is made again only
// when the shown second changes (twice in a second: at the whole second,
// and at the half where rounding moves on).
class SystemClock final : public Clock {
 public:
  // Where the time comes from: the real time and how a second of it reads
  // in the local time zone. Tests give their own; the default is the
  // kernel's coarse real-time clock and the C library's local time.
  struct Source {
    WallTime (*now)(void* context) = nullptr;
    LocalTime (*local)(void* context, long long seconds) = nullptr;
    void* context = nullptr;
  };

  SystemClock() = default;
  explicit SystemClock(const Source& source) : source_(source) {}

  ClockText timeOfDay() override;

  // The text of a reading, as timeOfDay gives it.
  ClockText textAt(WallTime now);

 private:
  static WallTime coarseNow();
  static LocalTime localNow(long long seconds);

  Source source_{};
  // The half second last converted (seconds x 2, +1 from the half on), and
  // its text.
  long long cachedHalf_ = -1;
  ClockText cached_{};
};

}  // namespace console
