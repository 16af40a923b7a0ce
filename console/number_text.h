// The console's number format: a blank or "-", the digits, one blank.
//
// At most 7 significant digits for a single and 16 for a double; fixed
// notation while it stays within that many digit places, otherwise the
// first digit, a point, the rest and an exponent with "E" (single) or "D"
// (double). Every number the program shows goes through here, three of
// them on every pass of the main loop, so it never allocates.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

struct NumberText {
  char chars[32];
  std::uint8_t length = 0;
  std::string_view view() const { return {chars, length}; }
};

NumberText formatSingle(float value);
NumberText formatDouble(double value);
// formatDouble with its exact integers in two 64-bit halves, as on a
// processor whose compiler has no 128-bit integer type; the same text for
// every value (on a processor whose compiler has one, the tests hold the
// two side by side).
NumberText formatDoubleInHalves(double value);

// Never less than the length of formatSingle(value) or formatDouble(value),
// and equal to it for most values, found from the value's binary form alone
// (its decimal places and fraction bits) in a few nanoseconds, without
// making the digits. A writer that puts texts off uses it to know which
// cells an unwritten text could have reached.
int singleTextLengthBound(float value);
int doubleTextLengthBound(double value);
// The longest text of any value with the same binary exponent: never less
// than the bound above, by one table look-up.
int singleTextLengthLimit(float value);
int doubleTextLengthLimit(double value);

}  // namespace console
