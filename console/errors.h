// Numbered errors of the console and the simulator.
//
// A failing operation raises a numbered error that does not return to it.
// The line input handles the errors raised while it reads an entry; every
// other one reaches the main line, which reports it and ends the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

enum ErrorNumber : int {
  kArgumentOutOfRange = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
};

// The place of the failing operation, shown in the error report as
// SSSS:OOOO. Each operation that can fail has an address of its own, so
// that a report says which one failed.
struct ErrorAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

struct NumberedError {
  int number;
  ErrorAddress address;
};

[[noreturn]] inline void raiseError(int number, ErrorAddress address) {
  throw NumberedError{number, address};
}

// The console's message for an error number, in Shift JIS.
std::string_view errorMessage(int number);

}  // namespace console
