// SPDX-License-Identifier: MIT
// Numbered errors of the console and the simulator.
//
// A failing operation raises a numbered error that does not return to it.
// The line input handles the errors raised while it reads an entry; every
// other one reaches the main line, which reports it and ends the run.
#pragma once

#include <string_view>

#include "console/ways_out.h"

namespace console {

enum ErrorNumber : int {
  kArgumentOutOfRange = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
};

[[noreturn]] inline void raiseError(int number, ErrorAddress address) {
  throw NumberedError{number, address};
}

// The console's message for an error number, in Shift JIS.
std::string_view errorMessage(int number);

}  // namespace console
