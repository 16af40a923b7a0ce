// SPDX-License-Identifier: MIT
#include "app/web/clock_across_pauses.h"

#include <cmath>

namespace app {

bool PauseCheckpoints::checkpointInPause(console::ClockText& text) {
  turns_ = page_.turns();
  const displays::web::PauseSpan pause = page_.lastPause();
  if (pause.count == seenPauses_) return false;
  seenPauses_ = pause.count;
  // The seconds the clock would have read during the pause (rounded to
  // the nearest, as the clock reads), the last hour of them.
  const float target = program_->checkpointTarget();
  long long first = std::llround(pause.startMs / 1000.0) + 1;
  const long long last = std::llround(pause.endMs / 1000.0);
  if (last - first >= kHourSeconds) first = last - kHourSeconds + 1;
  for (long long s = first; s <= last; ++s) {
    const displays::web::LocalTime t = page_.localTime(static_cast<double>(s) * 1000.0);
    if (static_cast<float>(t.minute * 100 + t.second) == target) {
      text = console::roundedClockText(t.hour, t.minute, t.second, false);
      return true;
    }
  }
  return false;
}

}  // namespace app
