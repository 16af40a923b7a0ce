// SPDX-License-Identifier: MIT
#include "app/web/clock_across_pauses.h"

#include <cmath>

namespace app {

console::ClockText ClockAcrossPauses::timeOfDay() {
  // A pause ends only while the page has the thread: a look at the page's
  // pauses once per turn costs nothing on the passes between.
  const std::uint64_t turns = page_.turns();
  if (turns != turns_ && program_ != nullptr) {
    turns_ = turns;
    const displays::web::PauseSpan pause = page_.lastPause();
    if (pause.count != seenPauses_) {
      seenPauses_ = pause.count;
      // The seconds the clock would have read during the pause (rounded
      // to the nearest, as the clock reads), the last hour of them.
      const float target = program_->checkpointTarget();
      long long first = std::llround(pause.startMs / 1000.0) + 1;
      const long long last = std::llround(pause.endMs / 1000.0);
      if (last - first >= kHourSeconds) first = last - kHourSeconds + 1;
      for (long long s = first; s <= last; ++s) {
        const displays::web::LocalTime t = page_.localTime(static_cast<double>(s) * 1000.0);
        if (static_cast<float>(t.minute * 100 + t.second) == target) {
          return console::roundedClockText(t.hour, t.minute, t.second, false);
        }
      }
    }
  }
  return clock_.timeOfDay();
}

}  // namespace app
