// SPDX-License-Identifier: MIT
// The one monotonic clock of the program: frame pacing, the pace of the
// main loop, the bell's and the title's intervals. It only moves forward,
// whatever the time of day does.
#pragma once

#include <cstdint>
#include <ctime>

namespace displays {

// Nanoseconds on CLOCK_MONOTONIC.
inline std::int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace displays
