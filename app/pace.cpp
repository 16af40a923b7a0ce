// SPDX-License-Identifier: MIT
#include "app/pace.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "displays/monotonic_clock.h"

namespace app {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kFramesPerSecond = 60;
// A schedule whose last look lies further back than this (a suspended
// process, a machine that slept) starts afresh instead of doing sums on
// the long gap.
constexpr std::int64_t kStaleNs = 2 * kSecondNs;

}  // namespace

std::int64_t MonotonicTimer::nowNs() { return displays::monotonicNs(); }

void MonotonicTimer::sleepUntilNs(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / kSecondNs);
  ts.tv_nsec = static_cast<long>(deadlineNs % kSecondNs);
  // An interrupting signal returns early: the caller services it and looks
  // at the clock again.
  (void)clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void PassPacer::setPace(long long rate) {
  rate_ = rate <= 0 ? 0 : std::clamp(rate, displays::kMinPace, displays::kMaxPace);
  fresh_ = true;
  credit_ = 0;
}

std::int64_t PassPacer::passTime(long long n) const {
  // Pass n may start once n / rate seconds have passed: rounded up to the
  // nanosecond, so that no pass starts early.
  return (static_cast<std::int64_t>(n) * kSecondNs + rate_ - 1) / rate_;
}

bool PassPacer::grant() {
  const std::int64_t now = timer_.nowNs();
  if (fresh_ || now - lastNow_ > kStaleNs) {
    origin_ = now;
    passes_ = 0;
    fresh_ = false;
  }
  lastNow_ = now;
  // Whole seconds of the schedule behind us are dropped from the sums:
  // rate passes take exactly one second.
  if (passes_ >= rate_) {
    const long long seconds = passes_ / rate_;
    origin_ += seconds * kSecondNs;
    passes_ -= seconds * rate_;
  }
  const std::int64_t elapsed = now - origin_;
  // Passes whose time has come: every n with passTime(n) <= elapsed.
  long long due = elapsed < 0 ? 0 : static_cast<long long>(elapsed * rate_ / kSecondNs) + 1;
  // Behind the schedule by more than a frame: the backlog is dropped, so
  // that a slow stretch is not followed by a burst.
  const long long inHand =
      static_cast<long long>((rate_ * kFrameNs + kSecondNs - 1) / kSecondNs) + 1;
  if (due - passes_ > inHand) {
    due = passes_ + inHand;
    origin_ = now - passTime(due - 1);
  }
  if (due <= passes_) return false;
  credit_ = due - passes_;
  passes_ = due;
  return true;
}

std::int64_t PassPacer::nextWake() const {
  std::int64_t wake = passTime(passes_);
  if (rate_ * kFrameNs < kSecondNs) {
    // Less than a pass a frame: wake for the pass, but look at least once
    // a frame meanwhile.
    wake += origin_;
    return wake > lastNow_ + kFrameNs ? lastNow_ + kFrameNs : wake;
  }
  // A frame's worth of passes or more: wake on the frames of the schedule
  // (frame k at k / 60 second, to the nanosecond above, so that a second
  // holds exactly 60) and run what has come due.
  // The first frame at or after the pass: the smallest k with
  // ceil(k / 60 s) >= wake.
  const std::int64_t frame = wake <= 0 ? 0 : (wake - 1) * kFramesPerSecond / kSecondNs + 1;
  return origin_ + (frame * kSecondNs + kFramesPerSecond - 1) / kFramesPerSecond;
}

}  // namespace app
