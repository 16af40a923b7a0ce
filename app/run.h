// What both programs run: choose the display and the keyboard, run the
// main line, hand the console back.
#pragma once

#include "sim/program.h"

namespace app {

// Returns the exit status: 0 for every end of a run, and for an output
// whose reader has gone; 1 when the output cannot be written (said on
// standard error). A terminating signal ends the run, hands the console
// back, and then kills the process by the same signal.
int runProgram(const sim::ProgramConfig& config);

}  // namespace app
