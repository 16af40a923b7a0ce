// SPDX-License-Identifier: MIT
#include "sim/deferred_status_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "console/bits.h"
#include "console/number_text.h"

namespace sim {

namespace {

using console::TextGrid;
using namespace status_fields;

// A set of the 80 cells of a row, column c as bit c - 1.
struct Cells {
  std::uint64_t low = 0;   // columns 1 to 64
  std::uint64_t high = 0;  // columns 65 to 80

  void add(int from, int count) {
    for (int c = from; c < from + count && c <= TextGrid::kColumns; ++c) {
      if (c <= 64) {
        low |= 1ULL << (c - 1);
      } else {
        high |= 1ULL << (c - 65);
      }
    }
  }
  bool has(int c) const { return c <= 64 ? (low >> (c - 1)) & 1 : (high >> (c - 65)) & 1; }
  bool within(const Cells& other) const {
    return (low & ~other.low) == 0 && (high & ~other.high) == 0;
  }
  void addAll(const Cells& other) {
    low |= other.low;
    high |= other.high;
  }
};

// The cells a pass with texts of these lengths writes (the labels' always).
Cells cellsReached(int days, int accel, int step) {
  Cells cells;
  cells.add(kDaysColumn, days);
  cells.add(kDaysLabelColumn, static_cast<int>(kDaysLabel.size()));
  cells.add(kAccelColumn, static_cast<int>(kAccelLabel.size()));
  cells.add(kAccelNumberColumn, accel);
  cells.add(kSerColumn, static_cast<int>(kSerLabel.size()));
  cells.add(kStepColumn, static_cast<int>(kStepLabel.size()));
  cells.add(kStepNumberColumn, step + static_cast<int>(kDayLabel.size()));
  return cells;
}

// Row 25 as one pass leaves the cells it writes, in the order it writes
// them: a later field overwrites what an earlier text ran into.
struct PassRow {
  char bytes[TextGrid::kColumns];
  Cells cells;

  void write(int column, std::string_view text) {
    // Kept passes' texts end by column 80 (longer ones are written at
    // once); the row's end bounds the copy all the same.
    const std::size_t room = static_cast<std::size_t>(TextGrid::kColumns - column + 1);
    const std::size_t n = std::min(text.size(), room);
    for (std::size_t k = 0; k < n; ++k) bytes[column - 1 + k] = text[k];
    cells.add(column, static_cast<int>(n));
  }
};

}  // namespace

DeferredStatusLine::~DeferredStatusLine() {
  TextGrid& grid = console_.screen().text;
  if (grid.owedBy(*this)) grid.settle();
}

void DeferredStatusLine::writeAtOnce(const OrbitState& orbit) {
  ++passesWrittenAtOnce_;
  showStatusLine(console_, orbit);  // its first write settles the kept passes
}

void DeferredStatusLine::show(const OrbitState& orbit) {
  TextGrid& grid = console_.screen().text;
  if (redraw_ == Redraw::kEager) {
    writeAtOnce(orbit);
    return;
  }
  // The divisions' checks, as showStatusLine makes them: 1.0 over a
  // divisor of at least the smallest normal double in magnitude is a
  // finite double (an infinity gives 0), so only a zero, a subnormal or a
  // NaN divisor can fail. Such a pass is written at once: showStatusLine
  // writes what comes before the failing division and raises its error
  // there, with its own address. Otherwise the divisors are kept and
  // divided only for the passes that are shown.
  const double accel = orbit.accelMagnitude;
  const double step = orbit.timeStep;
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  if (!(std::fabs(accel) >= kSmallestNormal) || !(std::fabs(step) >= kSmallestNormal)) {
    writeAtOnce(orbit);
    return;
  }
  // The step changes only now and then: the exact bound of its quotient's
  // text is kept with it.
  if (console::bitCast<std::uint64_t>(step) != console::bitCast<std::uint64_t>(boundedStep_)) {
    boundedStep_ = step;
    stepBound_ = console::doubleTextLengthBound(1.0 / step);
  }
  // Written at once when writing could reach beyond row 25: a field-5 text
  // that may wrap, or rows above whose line ends really scroll.
  if (stepBound_ > kLongestUnwrappedStep || !grid.onlyLastRowInUse()) {
    writeAtOnce(orbit);
    return;
  }
  if (count_ == kMaxKept) grid.settle();  // writes them all: none kept
  if (count_ == 0) grid.defer(*this);
  // How far its texts may reach is worked out when the kept passes are
  // written, all at once (see reachOfKept).
  kept_[count_] = Pass{orbit.elapsedDays, accel, step};
  ++count_;
  ++passesKept_;
}

DeferredStatusLine::Reach DeferredStatusLine::reachOfKept() {
  // How far the kept passes' texts may reach: the longest texts of the
  // values' binary exponents (the days that changed from the pass before,
  // the inverse accelerations), found from the range of exponents met; the
  // step's exact bound (kept with the step), and the days' exact bound
  // while they stand still, in the order of the passes. A range of
  // exponents may take in one that no pass had: the reach is then longer
  // than need be, never shorter. (On locals: the loop runs over every kept
  // pass.)
  std::uint32_t lastDays = console::bitCast<std::uint32_t>(reachedDays_);
  int daysReach = daysReach_;
  bool daysExact = daysReachExact_;
  std::uint64_t lastStep = console::bitCast<std::uint64_t>(reachedStep_);
  int stepReach = stepReach_;
  std::uint32_t daysLow = 0xFF, daysHigh = 0;     // biased exponents of changed days
  std::uint32_t accelLow = 0x7FF, accelHigh = 0;  // biased exponents of the divisors
  Reach furthest{0, 0, 0};
  for (int i = 0; i < count_; ++i) {
    const Pass& pass = kept_[i];
    const std::uint32_t days = console::bitCast<std::uint32_t>(pass.elapsedDays);
    if (days != lastDays) {
      lastDays = days;
      daysExact = false;
      const std::uint32_t e = (days >> 23) & 0xFF;
      daysLow = std::min(daysLow, e);
      daysHigh = std::max(daysHigh, e);
    } else {
      if (!daysExact) {
        daysReach = console::singleTextLengthBound(pass.elapsedDays);
        daysExact = true;
      }
      furthest.days = std::max(furthest.days, daysReach);
    }
    const std::uint32_t a =
        static_cast<std::uint32_t>(console::bitCast<std::uint64_t>(pass.accelMagnitude) >> 52) &
        0x7FF;
    accelLow = std::min(accelLow, a);
    accelHigh = std::max(accelHigh, a);
    const std::uint64_t step = console::bitCast<std::uint64_t>(pass.timeStep);
    if (step != lastStep) {
      lastStep = step;
      stepReach = console::doubleTextLengthBound(1.0 / pass.timeStep);
    }
    furthest.step = std::max(furthest.step, stepReach);
  }
  for (std::uint32_t e = daysLow; e <= daysHigh; ++e) {
    furthest.days = std::max(furthest.days, static_cast<int>(console::kExponentLimits.single[e]));
  }
  // 1 over a divisor of biased exponent E has 2045 - E, or 2046 - E for a
  // power of two (see inverseTextLengthLimit); 0 and below: subnormal.
  if (accelLow <= accelHigh) {
    const int from = std::max(0, 2045 - static_cast<int>(accelHigh));
    const int to = std::max(0, 2046 - static_cast<int>(accelLow));
    for (int q = from; q <= to; ++q) {
      furthest.accel = std::max(furthest.accel, static_cast<int>(console::kExponentLimits.dbl[q]));
    }
  }
  reachedDays_ = console::bitCast<float>(lastDays);
  daysReach_ = daysReach;
  daysReachExact_ = daysExact;
  reachedStep_ = console::bitCast<double>(lastStep);
  stepReach_ = stepReach;
  return furthest;
}

void DeferredStatusLine::writeInto(TextGrid& grid) {
  if (count_ == 0) return;
  const Reach reach = reachOfKept();
  const Cells reachable = cellsReached(reach.days, reach.accel, reach.step);
  // Newest first: a cell shows what the last pass that reached it wrote.
  // Once no older pass can reach a cell still open, the rest is what the
  // grid already shows.
  char row[TextGrid::kColumns];
  Cells known;
  const Pass* newer = nullptr;
  // Each field's text is made again only when its value differs from the
  // newer pass's.
  console::NumberText days, accel, step;
  for (int i = count_ - 1; i >= 0; --i) {
    const Pass& pass = kept_[i];
    const bool sameDays =
        newer != nullptr && console::bitCast<std::uint32_t>(pass.elapsedDays) ==
                                console::bitCast<std::uint32_t>(newer->elapsedDays);
    const bool sameAccel =
        newer != nullptr && console::bitCast<std::uint64_t>(pass.accelMagnitude) ==
                                console::bitCast<std::uint64_t>(newer->accelMagnitude);
    const bool sameStep = newer != nullptr && console::bitCast<std::uint64_t>(pass.timeStep) ==
                                                  console::bitCast<std::uint64_t>(newer->timeStep);
    // A pass that showed the same values as the newer one wrote the same
    // cells: nothing of it shows. The quotients are made here, for the
    // passes that show, as showStatusLine makes them (their checks were
    // made in their own passes).
    if (!(sameDays && sameAccel && sameStep)) {
      if (!sameDays) days = console::formatSingle(pass.elapsedDays);
      if (!sameAccel) accel = console::formatDouble(1.0 / pass.accelMagnitude);
      if (!sameStep) step = console::formatDouble(1.0 / pass.timeStep);
      PassRow written;
      written.write(kDaysColumn, days.view());
      written.write(kDaysLabelColumn, kDaysLabel);
      written.write(kAccelColumn, kAccelLabel);
      written.write(kAccelNumberColumn, accel.view());
      written.write(kSerColumn, kSerLabel);
      written.write(kStepColumn, kStepLabel);
      written.write(kStepNumberColumn, step.view());
      written.write(kStepNumberColumn + step.length, kDayLabel);
      for (int c = 1; c <= TextGrid::kColumns; ++c) {
        if (written.cells.has(c) && !known.has(c)) row[c - 1] = written.bytes[c - 1];
      }
      known.addAll(written.cells);
    }
    newer = &pass;
    if (reachable.within(known)) break;
  }
  // The cells in runs, each written as any text is.
  for (int c = 1; c <= TextGrid::kColumns;) {
    if (!known.has(c)) {
      ++c;
      continue;
    }
    int end = c;
    while (end < TextGrid::kColumns && known.has(end + 1)) ++end;
    grid.moveCursor(25, c);
    grid.writeText(std::string_view(row + c - 1, static_cast<std::size_t>(end - c + 1)));
    c = end + 1;
  }
  grid.blankLineEnds(static_cast<std::uint64_t>(kLineEndsPerPass) * count_);
  count_ = 0;
}

}  // namespace sim
