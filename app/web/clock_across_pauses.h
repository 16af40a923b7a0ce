// SPDX-License-Identifier: MIT
// The time of day the main line reads in the page, across the pauses of
// its loop.
//
// The main line asks its stop question at the pass whose time of day is
// the checkpoint's second. While the page's loop is paused no pass runs,
// so a checkpoint whose second falls within the pause would not be met
// again for an hour. So the first reading after a pause gives the
// checkpoint's second when it fell within the pause, and the question
// comes at the first pass after it; every other reading is the page's
// clock as it is.
#pragma once

#include <cstdint>

#include "console/clock.h"
#include "displays/web/page.h"
#include "sim/program.h"

namespace app {

// The look at the page's pauses, once per turn of the page.
class PauseCheckpoints {
 public:
  explicit PauseCheckpoints(displays::web::Page& page) : page_(page) {}

  // The run whose checkpoints count (none until given).
  void watch(const sim::Program* program) {
    program_ = program;
    seenPauses_ = page_.lastPause().count;
  }

  // Whether the page has let the browser run since the last look (a
  // pause can only have ended then): a plain comparison, for every pass.
  bool turned() const { return page_.turns() != turns_ && program_ != nullptr; }

  // After a turn: whether a pause has ended within which the watched
  // run's checkpoint second fell; `text` is then that second's reading.
  bool checkpointInPause(console::ClockText& text);

 private:
  // A second of time of day recurs every hour: a pause longer than that
  // holds every one.
  static constexpr long long kHourSeconds = 3600;

  displays::web::Page& page_;
  const sim::Program* program_ = nullptr;
  std::uint64_t turns_ = ~0ull;  // the page's turns at the last look at its pauses
  std::uint64_t seenPauses_ = 0;
};

// `Inner` is the page's clock; the call to it on every pass is direct
// (a final class), not through the clock's table.
template <class Inner>
class ClockAcrossPauses final : public console::Clock {
 public:
  ClockAcrossPauses(displays::web::Page& page, Inner& clock) : checkpoints_(page), clock_(clock) {}

  // The run whose checkpoints count (none until given).
  void watch(const sim::Program* program) { checkpoints_.watch(program); }

  console::ClockText timeOfDay() override {
    console::ClockText text{};
    if (checkpoints_.turned() && checkpoints_.checkpointInPause(text)) return text;
    return clock_.timeOfDay();
  }

 private:
  PauseCheckpoints checkpoints_;
  Inner& clock_;
};

}  // namespace app
