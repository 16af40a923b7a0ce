// SPDX-License-Identifier: MIT
// What both programs run: read the command line, choose the display and
// the keyboard, run the main line, hand the console back.
#pragma once

#include <string_view>

#include "sim/program.h"

namespace app {

// What tells the two programs apart, beyond the main line's settings.
struct ProgramInfo {
  sim::ProgramConfig config;
  std::string_view name;     // "ORBFINE": the window's title, the pictures' names
  std::string_view summary;  // one line for --help
};

// Returns the exit status: 0 for every end of a run, and for an output
// whose reader has gone; 1 when the output cannot be written or the input
// cannot be read (said on standard error) or when the window was asked for
// and none can open; 2 for a bad command line. A terminating signal ends
// the run, hands the console back, and then kills the process by the same
// signal.
int runProgram(int argc, char** argv, const ProgramInfo& program);

}  // namespace app
