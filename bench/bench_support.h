// SPDX-License-Identifier: MIT
// What the kernels and the whole-loop benchmark share: the null display, a
// clock that tells the real time until the benchmark wants the run to end,
// the launch answers of a steady orbit, and the orbit values the status
// line and the plot see.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "displays/none/null_display.h"
#include "displays/system_clock.h"
#include "sim/integrator.h"
#include "sim/plot.h"
#include "sim/program.h"
#include "tests/fakes.h"

namespace bench {

// No display at all: the cost of the main loop without showing anything.
using displays::none::NullDisplay;

// The real clock (its cost is part of every pass), until `onPass` says the
// run is over: that reading shows the time of the first stop checkpoint, so
// the main loop asks its stop question, and the keyboard answers "y".
//
// The minutes answer is 10, so the real clock cannot reach the checkpoint
// by itself within any benchmark run.
class StopClock final : public console::Clock {
 public:
  // Called on the reading of pass `pass` (1 for the first pass of the main
  // loop); true ends the run. When set, it is called on every reading.
  std::function<bool(long long pass)> onPass;
  // Without onPass: `what` is done at the reading of pass `pass` (given in
  // the order of the passes), and the run ends at the reading of the last
  // pass given. A reading then costs the real clock's and one comparison,
  // nearly nothing beyond what the program's own clock costs.
  void at(long long pass, std::function<void()> what) {
    hooks_.emplace_back(pass, std::move(what));
    nextHook_ = hooks_.front().first;
  }

  void attach(const sim::Program& program) { program_ = &program; }

  console::ClockText timeOfDay() override {
    const console::ClockText now = real_.timeOfDay();
    // The first reading is the clock reference, taken when the minutes
    // answer is accepted; every later one ends a pass.
    const long long pass = readings_++;
    if (pass == 0) return now;
    if (onPass) {
      if (!onPass(pass)) return now;
    } else {
      if (pass < nextHook_) return now;
      hooks_[hooksDone_].second();
      if (++hooksDone_ < hooks_.size()) {
        nextHook_ = hooks_[hooksDone_].first;
        return now;
      }
    }
    const int target = static_cast<int>(program_->checkpointTarget());
    return console::roundedClockText(12, target / 100, target % 100, false);
  }

 private:
  displays::SystemClock real_;
  const sim::Program* program_ = nullptr;
  long long readings_ = 0;
  std::vector<std::pair<long long, std::function<void()>>> hooks_;
  std::size_t hooksDone_ = 0;
  long long nextHook_ = std::numeric_limits<long long>::max();
};

// The answers of a run that goes into the main loop with a steady orbit
// (launch angle 0, speed 1, distance 1) and stops at the first stop
// question.
inline void scriptSteadyOrbit(testing_support::ScriptedKeyboard& keys) {
  keys.line("y").line("10").line("0").line("1").line("1").line("y");
}

// One run of the real main line on a display: program, console, keys, the
// stop clock. The caller sets clock.onPass, then calls run().
struct ProgramRig {
  explicit ProgramRig(console::Display& display, sim::Redraw redraw = sim::Redraw::kLazy)
      : con(keys, display, false), program(con, clock, sim::orbfineConfig(), redraw) {
    scriptSteadyOrbit(keys);
    clock.attach(program);
  }
  sim::EndReason run() { return program.run(); }

  testing_support::ScriptedKeyboard keys;
  StopClock clock;
  console::Console con;
  sim::Program program;
};

// An orbit launched as the steady run launches it, before its first pass.
inline sim::OrbitState steadyOrbit() {
  sim::OrbitState s;
  s.gravParam = sim::kGravParam;
  s.timeStep = sim::kStartTimeStep;
  s.stepTolerance = sim::kFineTolerance;
  s.angleDeg = 0.0f;
  s.speedRel = 1.0f;
  s.distanceRel = 1.0f;
  sim::setInitialState(s);
  return s;
}

// The states after each of `count` passes of the steady orbit, after
// `skip` passes to let the step settle: what the plot and the status line
// are fed in the kernels, so that they see the program's own values.
inline std::vector<sim::OrbitState> steadyOrbitStates(std::size_t count, std::size_t skip = 4096) {
  sim::OrbitState s = steadyOrbit();
  std::vector<sim::OrbitState> out;
  out.reserve(count);
  for (std::size_t i = 0; i < skip + count; ++i) {
    sim::integrateStep(s);
    sim::finishStep(s);
    sim::adaptTimeStep(s);
    if (i >= skip) out.push_back(s);
  }
  return out;
}

}  // namespace bench
