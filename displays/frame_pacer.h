// SPDX-License-Identifier: MIT
// When a display called once every pass of the main loop should do its
// work: at most about 60 times a second, and for nearly nothing otherwise.
//
// The loop runs a few million passes a second, so even a read of the clock
// on every pass would cost more than the display's whole share. The pacer
// only counts down, and reads the clock once every `stride` passes, the
// stride scaled so that reads come about once a millisecond.
#pragma once

#include <cstdint>

#include "displays/monotonic_clock.h"

namespace displays {

class FramePacer {
 public:
  // Frames come at most this often: about 60 a second.
  static constexpr std::int64_t kFrameIntervalNs = 1'000'000'000 / 60;
  // The clock is read about this often; in between the pacer only counts.
  static constexpr std::int64_t kClockReadIntervalNs = 1'000'000;
  // A loop of a few million passes a second needs a stride of a few
  // thousand; this bound only keeps a sudden slow-down from going unseen
  // for long.
  static constexpr std::int64_t kMaxStride = 1 << 16;

  static std::int64_t nowNs() { return monotonicNs(); }

  // Once every pass: whether a frame is due. `now` is set when the clock
  // was read.
  bool due(std::int64_t& now) {
    if (--countdown_ > 0) return false;
    now = nowNs();
    const std::int64_t elapsed = now - lastClockRead_;
    lastClockRead_ = now;
    // Grow the stride at most twofold, so that one fast burst cannot make
    // the display deaf for long.
    std::int64_t next = elapsed > 0 ? stride_ * kClockReadIntervalNs / elapsed : 2 * stride_;
    if (next > 2 * stride_) next = 2 * stride_;
    if (next > kMaxStride) next = kMaxStride;
    if (next < 1) next = 1;
    stride_ = next;
    countdown_ = stride_;
    return now - lastFrame_ >= kFrameIntervalNs;
  }
  bool due() {
    std::int64_t now = 0;
    return due(now);
  }

  // Whether a frame interval has passed at `now` since the last frame.
  bool frameDueAt(std::int64_t now) const { return now - lastFrame_ >= kFrameIntervalNs; }

  // A frame was made (or the display looked) at `now`.
  void frameDone(std::int64_t now) { lastFrame_ = now; }
  void frameDone() { lastFrame_ = nowNs(); }

  // After a question the loop may run at another speed: the stride is
  // measured afresh.
  void restart() {
    stride_ = 1;
    countdown_ = 1;
    lastClockRead_ = lastFrame_;
  }

 private:
  std::int64_t countdown_ = 1;
  std::int64_t stride_ = 1;
  std::int64_t lastClockRead_ = 0;  // ns, CLOCK_MONOTONIC
  std::int64_t lastFrame_ = 0;      // ns, CLOCK_MONOTONIC
};

}  // namespace displays
