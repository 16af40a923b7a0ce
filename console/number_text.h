// SPDX-License-Identifier: MIT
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

#include "console/bits.h"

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

// The tables of the limits below, by biased binary exponent.
struct ExponentLimits {
  std::uint8_t single[256];
  std::uint8_t dbl[2048];
};
extern const ExponentLimits kExponentLimits;

// The longest text of any value with the same binary exponent: never less
// than the bound above, by one table look-up (inline: the main loop looks
// up two on every pass).
inline int singleTextLengthLimit(float value) {
  return kExponentLimits.single[(bitCast<std::uint32_t>(value) >> 23) & 0xFF];
}
inline int doubleTextLengthLimit(double value) {
  return kExponentLimits.dbl[(bitCast<std::uint64_t>(value) >> 52) & 0x7FF];
}
// doubleTextLengthLimit(1.0 / divisor), from the divisor's bits without
// the division, for a divisor of at least the smallest normal double in
// magnitude (infinities included): the quotient's exponent is the
// divisor's negated, one less unless the divisor is a power of two.
inline int inverseTextLengthLimit(double divisor) {
  const std::uint64_t bits = bitCast<std::uint64_t>(divisor);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const bool powerOfTwo = (bits & 0xFFFFFFFFFFFFFULL) == 0;
  // 1 / (m x 2^e) with 1 <= m < 2: 2^-e for m = 1, else (2 / m) x 2^(-e-1)
  // with 1 < 2 / m < 2, which never rounds up to 2. Biased, 2046 - E or
  // 2045 - E; at 0 or below the quotient is subnormal or zero.
  const int quotient = 2045 - exponent + (powerOfTwo ? 1 : 0);
  return kExponentLimits.dbl[quotient > 0 ? quotient : 0];
}

}  // namespace console
