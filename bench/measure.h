// SPDX-License-Identifier: MIT
// What the runs of the loop, the runs of whole programs and the table
// share: the clock they are timed on, medians, the mark that opens every
// frame the terminal display sends, and frames counted from frame to frame.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Ends the benchmark: `what` failed, for the reason errno gives.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "orbit_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// The mark that opens every frame the terminal display sends.
constexpr std::string_view kFrameMark = "\x1b[?2026h";

inline std::size_t countMarks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find(kFrameMark); at != std::string_view::npos;
       at = text.find(kFrameMark, at + 1))
    ++n;
  return n;
}

// Frames a second are counted from frame to frame: the intervals between
// the first frame and the last of a run, over the time from the one to the
// other. Counting the frames that fall within the run instead counts fence
// posts: a run starts and ends at the same places of the pacer's rhythm
// every time (the questions before it set that rhythm), a little before a
// frame and a little after one, so that it holds one frame more than its
// intervals (9 frames in 142 ms of 17 ms intervals: 63 a second from a
// display that keeps to 59).
struct FrameSpan {
  double intervals = 0;
  double seconds = 0;
};

}  // namespace bench
