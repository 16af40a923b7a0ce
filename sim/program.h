// SPDX-License-Identifier: MIT
// The program's main line: the opening dialogue, the launch questions, and
// the main loop with its wall-clock checkpoints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "sim/deferred_status_line.h"
#include "sim/integrator.h"
#include "sim/plot.h"
#include "sim/redraw.h"

namespace sim {

// What tells the two programs apart.
struct ProgramConfig {
  double stepTolerance;
  std::string_view moduleName;  // 8 characters, as the error report shows it
};

ProgramConfig orbfineConfig();
ProgramConfig orbwideConfig();

// The dialogue and clock variables of the main line. Strings are Shift JIS.
struct FlowState {
  float checkIndex = 0.0f;    // number of the next checkpoint (single)
  float checkMinutes = 0.0f;  // wall-clock minutes between checkpoints, 1 to 10 once accepted
  float clockStart = 0.0f;    // clock value when the minutes answer was accepted
  float clockNow = 0.0f;      // clock value of the latest readClock
  std::string runAnswer;      // answer to the first question
  std::string stopAnswer;     // answer to the latest stop question; kept from pass to pass
  std::string clockText;      // the time of day, "hh:mm:ss"
  std::string minuteText;     // characters 4 and 5 of clockText
  std::string secondText;     // characters 7 and 8 of clockText
};

// The launch's three answers as they were typed (Shift JIS), each from
// the moment it was read.
struct LaunchEntries {
  std::optional<std::string> angle;
  std::optional<std::string> speed;
  std::optional<std::string> distance;
};

// How a run ended. The exit status is 0 for every one of them.
enum class EndReason {
  kDeclined,  // "n" at the first question
  kStopped,   // "y" at a stop question
  kBreak,     // CTRL+C at a question, or the end of redirected input
  kError,     // a numbered error outside a line input, reported
};

class Program {
 public:
  // `redraw`: lazily (what anyone sees is the same) or every pass in full.
  Program(console::Console& console, console::Clock& clock, const ProgramConfig& config,
          Redraw redraw = Redraw::kLazy);

  // Runs the whole program and returns when it ends; the caller then hands
  // the console back.
  EndReason run();

  // The stop-question target for the current checkpoint index.
  float checkpointTarget() const { return target_; }

  const FlowState& flow() const { return flow_; }
  const LaunchEntries& launchEntries() const { return launchEntries_; }
  const OrbitState& orbit() const { return orbit_; }
  const PlotState& plot() const { return plot_; }
  const DeferredStatusLine& statusLine() const { return statusLine_; }
  // Passes of the main loop run so far.
  unsigned long long passes() const { return passes_; }

 private:
  [[noreturn]] static void endProgram(EndReason reason) {
    throw console::MainLineEnd{static_cast<int>(reason)};
  }

  void mainLine();
  // One pass up to the checkpoint test: the step, the plot, the status
  // line, the clock; whether the checkpoint is met. Nothing in it waits
  // for a key or lets a display hold the loop. Kept out of line: the
  // browser's build prepares the main line around it to be suspended and
  // resumed (Asyncify), which this need not be, and runs it as plain code.
  [[gnu::noinline]] bool computePass();
  // Up to `count` passes of the main loop, each with its look at the
  // display; stops before the rest of a pass whose checkpoint is met
  // (true). A function of its own that returns now and then: a browser's
  // optimising compiler replaces a function's code for its next call,
  // never within a call that runs on, so the loop must be entered again.
  [[gnu::noinline]] bool runPasses(int count);
  // Passes in one call of runPasses: a few milliseconds' worth.
  static constexpr int kPassesAStretch = 1 << 15;
  void readClock();
  void updateCheckpointTarget();
  [[noreturn]] void reportFatalError(const console::NumberedError& error);

  console::Console& console_;
  console::Clock& clock_;
  console::ClockText lastClockText_{};  // what flow_.clockText holds
  // The checkpoint target, made again whenever what it is made from
  // changes (the clock reference, the checkpoint index), not on every pass.
  float target_ = 0.0f;
  ProgramConfig config_;
  Redraw redraw_;
  FlowState flow_;
  LaunchEntries launchEntries_;
  OrbitState orbit_;
  PlotState plot_;
  DeferredStatusLine statusLine_;
  unsigned long long passes_ = 0;
};

}  // namespace sim
