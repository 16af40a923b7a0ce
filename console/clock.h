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

// The real local time of day.
class SystemClock final : public Clock {
 public:
  ClockText timeOfDay() override;

 private:
  long long cachedSecond_ = -1;  // the whole second last converted
  bool cachedRoundUp_ = false;
  ClockText cached_{};
};

}  // namespace console
