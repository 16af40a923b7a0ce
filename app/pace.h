// SPDX-License-Identifier: MIT
// An optional pace for the main loop: at most so many passes a second.
//
// The loop runs unpaced by default, a few million passes a second, so that
// the orbit is computed as fast as the machine can. A pace makes it
// watchable: the passes are spread evenly over the second, and while the
// loop is ahead of its schedule the program sleeps. Nothing the loop
// computes depends on the pace; only the wall time between passes does.
//
// The schedule is kept on a monotonic clock, so that a change of the time
// of day neither speeds the loop up nor stalls it. Pass n of a stretch of
// running may start at origin + n / rate seconds. At rates of 60 a second
// or more, the program wakes once a frame (every 1/60 second of the same
// schedule) and runs the passes that have come due, so the marker moves
// smoothly at the display's frame rate; below that it wakes for each pass.
// A loop that falls behind (a slow machine, a rate above what it can do)
// does not catch up in a burst: it keeps at most one frame of passes in
// hand.
#pragma once

#include <cstdint>

#include "console/display.h"
#include "displays/pace_control.h"

namespace app {

// The monotonic clock of a paced loop, and a way to wait on it.
class PaceTimer {
 public:
  virtual ~PaceTimer() = default;
  // Nanoseconds on a clock that only moves forward.
  virtual std::int64_t nowNs() = 0;
  // Returns at `deadlineNs` or a little later (or earlier, when a signal
  // interrupts the wait: the caller looks at the clock again).
  virtual void sleepUntilNs(std::int64_t deadlineNs) = 0;
};

// CLOCK_MONOTONIC and clock_nanosleep.
class MonotonicTimer final : public PaceTimer {
 public:
  std::int64_t nowNs() override;
  void sleepUntilNs(std::int64_t deadlineNs) override;
};

class PassPacer final : public displays::PaceControl {
 public:
  // A frame: 1/60 second, to the nanosecond above.
  static constexpr std::int64_t kFrameNs = (1'000'000'000 + 59) / 60;

  explicit PassPacer(PaceTimer& timer, long long rate = 0) : timer_(timer) { setPace(rate); }

  long long pace() const override { return rate_; }
  // 0 is unpaced; other rates are clamped to kMinPace..kMaxPace. The
  // schedule starts afresh.
  void setPace(long long rate) override;

  // The loop stood still (a question waited for its answer): the schedule
  // starts afresh at the next pass, so the wait is not made up for.
  void restart() {
    fresh_ = true;
    credit_ = 0;
  }

  // Called between two passes; returns when the next pass may run. While
  // it waits it calls `service()` at least once a frame, so that a display
  // keeps answering (events, signals) and a control may change the pace.
  template <class Service>
  void beforePass(Service&& service) {
    if (rate_ == 0) return;
    if (credit_ > 0) {
      --credit_;
      return;
    }
    // A pace that service() sets starts a new schedule, which the next
    // grant reads.
    while (!grant()) {
      timer_.sleepUntilNs(nextWake());
      service();
      if (rate_ == 0) return;
    }
    --credit_;
  }

 private:
  // Reads the clock and adds the passes that have come due; false when
  // none has.
  bool grant();
  // When to look again: the next pass's time, at high rates rounded up to
  // the next frame of the schedule, and never more than a frame away.
  std::int64_t nextWake() const;
  // The time pass n of the schedule may start, relative to the origin.
  std::int64_t passTime(long long n) const;

  PaceTimer& timer_;
  long long rate_ = 0;
  bool fresh_ = true;         // the schedule starts at the next grant
  std::int64_t origin_ = 0;   // ns of the monotonic clock
  long long passes_ = 0;      // passes granted since the origin
  long long credit_ = 0;      // granted passes not yet run
  std::int64_t lastNow_ = 0;  // the clock at the last grant
};

// A display that keeps the loop to a pace: every other call goes straight
// to the display it wraps. The pass after a question starts a new
// schedule. `Inner` is the wrapped display's type: where it is a final
// class, the call of every pass goes to it directly, not through its table.
template <class Inner>
class PacedDisplay final : public console::Display {
 public:
  PacedDisplay(Inner& inner, PassPacer& pacer) : inner_(inner), pacer_(pacer) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    inner_.present(screen, moment);
    pacer_.restart();
  }
  void idle(const console::Screen& screen) override {
    inner_.idle(screen);
    pacer_.beforePass([&] { inner_.waiting(screen); });
  }
  void waiting(const console::Screen& screen) override { inner_.waiting(screen); }
  void beep() override { inner_.beep(); }

 private:
  Inner& inner_;
  PassPacer& pacer_;
};

}  // namespace app
