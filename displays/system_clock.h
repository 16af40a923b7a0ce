// SPDX-License-Identifier: MIT
// The real local time of day, the clock the programs' main line reads.
//
// The main line reads it on every pass, millions of times a second, so a
// read must cost a few nanoseconds. It reads the system's coarse real-time
// clock, which costs a fraction of the precise one: it stands at the last
// timer tick (a few milliseconds at most), finer than the second the time
// of day carries. It is never ahead of the precise clock, so a second
// shows a few milliseconds late at most, never early, and every second
// still shows for nearly all of its length. The text is made again only
// when the shown second changes (console::TimeOfDayText).
#pragma once

#include "console/clock.h"

namespace displays {

class SystemClock final : public console::Clock {
 public:
  SystemClock();
  // The time of day now: the coarse clock's reading as its text, in one
  // call (the reading and the comparison with the last one inline).
  console::ClockText timeOfDay() override;

 private:
  console::TimeOfDayText text_;
};

}  // namespace displays
