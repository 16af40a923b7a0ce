// SPDX-License-Identifier: MIT
// The status line of the main loop, put off until someone looks: the same
// row 25 as showStatusLine writes pass by pass (status_line.h), for a
// fraction of the cost.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"
#include "sim/integrator.h"
#include "sim/redraw.h"
#include "sim/status_line.h"

namespace sim {

// The status line of the main loop, written only when someone looks.
//
// Every pass still checks its two divisors, so a zero or a subnormal
// divisor is the same error in the same pass; nothing else can fail, so
// the divisions themselves wait until a pass is shown. The pass keeps its
// three values instead of writing them, as long as writing them could
// change nothing but row 25, the cursor and the scroll count: the
// scrolling rows blank (their line ends then move nothing), no double-byte
// character on row 25, and no field-5 text long enough to wrap. Otherwise
// the pass writes the line as showStatusLine does, after everything kept.
//
// The text grid settles before anything reads or writes it; the kept
// passes are then written as the passes one by one would have left row 25:
// each cell shows what the last pass that reached it put there. A text is
// never longer than the longest of its value's binary exponent (see
// singleTextLengthLimit): the furthest any kept pass can have reached is
// worked out then, and only the latest passes, newest first, are turned
// into text until every cell within that reach is known.
class DeferredStatusLine final : public console::TextGrid::DeferredWriter {
 public:
  DeferredStatusLine(console::Console& console, Redraw redraw)
      : console_(console), redraw_(redraw) {}
  ~DeferredStatusLine();
  DeferredStatusLine(const DeferredStatusLine&) = delete;
  DeferredStatusLine& operator=(const DeferredStatusLine&) = delete;

  // The status line of one pass.
  void show(const OrbitState& orbit);

  // Passes kept and not yet written.
  int keptPasses() const { return count_; }
  // Of all passes so far: how many were kept, and how many written at once.
  std::uint64_t passesKept() const { return passesKept_; }
  std::uint64_t passesWrittenAtOnce() const { return passesWrittenAtOnce_; }

 private:
  // What a pass shows: the elapsed days and the divisors of the two
  // quotients (checked in their pass, divided only when shown).
  struct Pass {
    float elapsedDays;
    double accelMagnitude;
    double timeStep;
  };
  // The longest texts that kept passes can have had.
  struct Reach {
    int days;
    int accel;
    int step;
  };
  // A pass written at least every this many passes: a few kilobytes, and
  // the one pass in so many that turns into text costs next to nothing.
  static constexpr int kMaxKept = 256;

  void writeInto(console::TextGrid& grid) override;
  // The longest texts of all the kept passes, worked out when they are
  // written.
  Reach reachOfKept();
  // The pass written as showStatusLine writes it, after the kept ones.
  void writeAtOnce(const OrbitState& orbit);

  console::Console& console_;
  Redraw redraw_;
  std::array<Pass, kMaxKept> kept_{};
  int count_ = 0;
  std::uint64_t passesKept_ = 0;
  std::uint64_t passesWrittenAtOnce_ = 0;
  // The inverse step changes only when the step does: its text's bound is
  // kept with the step.
  double boundedStep_ = 0.0;
  int stepBound_ = 3;
  // The days of the last kept pass. Days that changed from the pass
  // before reach as far as the longest text of their exponent; days that
  // stand still (once the step is below half their last place) as far as
  // the bound from their fraction bits (daysReach_, once
  // daysReachExact_), which is their text's length, so that a stale
  // character behind them is not taken for a longer text. And the inverse
  // step's reach, kept with the step.
  float reachedDays_ = 0.0f;
  int daysReach_ = 3;
  bool daysReachExact_ = true;
  double reachedStep_ = 0.0;
  int stepReach_ = 3;
};

}  // namespace sim
