// SPDX-License-Identifier: MIT
#include "sim/exact_math.h"

#include <algorithm>
#include <array>
#include <limits>

namespace sim {

namespace {

using exact_detail::bitCast;
using exact_detail::DD;
using exact_detail::fastTwoSum;
using exact_detail::twoProduct;

constexpr std::uint64_t kSignificandBits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

// 2^n for -1022 <= n <= 1023.
double powerOfTwo(int n) { return bitCast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

int biasedExponent(double v) { return static_cast<int>(bitCast<std::uint64_t>(v) >> 52); }

bool isPowerOfTwo(double v) { return (bitCast<std::uint64_t>(v) & kSignificandBits) == 0; }

// ---- A few unsigned integers of up to 256 bits, enough for s^3 (159
// bits) and a midpoint's square, each shifted by at most a few bits.

using Wide = std::array<std::uint32_t, 8>;  // least significant word first

Wide wide(std::uint64_t v) {
  return {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
}

Wide times(const Wide& a, const Wide& b) {
  Wide p{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; i + j < p.size(); ++j) {
      const std::uint64_t t = std::uint64_t{a[i]} * b[j] + p[i + j] + carry;
      p[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return p;
}

Wide shiftedLeft(const Wide& a, int bits) {
  Wide s{};
  const int words = bits / 32;
  const int rest = bits % 32;
  for (int i = static_cast<int>(a.size()) - 1; i >= words; --i) {
    std::uint64_t v = std::uint64_t{a[i - words]} << rest;
    if (rest != 0 && i - words - 1 >= 0) v |= a[i - words - 1] >> (32 - rest);
    s[i] = static_cast<std::uint32_t>(v);
  }
  return s;
}

int compare(const Wide& a, const Wide& b) {
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The sign of s^3 - (m 2^e)^2, that is of s^1.5 - m 2^e, exactly, for a
// normal s and an odd m below 2^55 with m 2^e within a factor 4 of s^1.5.
int compareCubeWithSquare(double s, std::uint64_t m, int e) {
  const std::uint64_t bits = bitCast<std::uint64_t>(s);
  const Wide significand = wide((bits & kSignificandBits) | kHiddenBit);
  const int exponent = biasedExponent(s) - 1023 - 52;  // s = significand 2^exponent
  const Wide cube = times(times(significand, significand), significand);
  const Wide square = times(wide(m), wide(m));
  // Both sides have their ones at multiples of 2^min: shift the larger
  // exponent down to it. The values are within a few bits of each other,
  // so the shifted side stays below 2^170.
  const int shift = 2 * e - 3 * exponent;
  return shift >= 0 ? compare(cube, shiftedLeft(square, shift))
                    : compare(shiftedLeft(cube, -shift), square);
}

// The correctly rounded s^1.5 when the fast rounding cannot vouch for its
// result: near a midpoint between two doubles, and for results below the
// normal range, which are rounded at the fixed quantum 2^-1074. scaled is
// s 2^(-4k) in [1, 16), v its power 1.5 as a double-double within 2^-98,
// and the result is scaled^1.5 2^(6k).
double roundExactly(double scaled, DD v, int k) {
  // The quantum q = 2^qe in scaled units: the spacing of doubles around v,
  // or the subnormals' fixed one where that is coarser. A v just below a
  // power of two is rounded on the finer spacing below it.
  int binade = biasedExponent(v.hi) - 1023;
  if (isPowerOfTwo(v.hi) && v.lo < 0) --binade;
  const int qe = std::max(binade - 52, -1074 - 6 * k);
  const double units = powerOfTwo(-qe);
  const double high = v.hi * units;  // v / q = high + low, exactly
  const double low = v.lo * units;
  if (high < 0.25) return 0.0;  // below a quarter of the smallest subnormal
  const double n0 = high < 0x1p52 ? (high + 0x1p52) - 0x1p52 : high;  // nearest integer
  // Which neighbouring midpoint, (n0 - 1/2) q or (n0 + 1/2) q, can the true
  // value be near? Then compare with it exactly.
  const bool upper = (high - n0) + low >= 0;
  const auto n = static_cast<std::uint64_t>(n0);
  double rounded = n0;
  if (upper || n > 0) {
    const int side = compareCubeWithSquare(scaled, upper ? 2 * n + 1 : 2 * n - 1, qe - 1);
    const bool odd = (n & 1) != 0;
    if (upper && (side > 0 || (side == 0 && odd))) rounded = n0 + 1;
    if (!upper && (side < 0 || (side == 0 && odd))) rounded = n0 - 1;
  }
  // Exact: the result is a multiple of 2^-1074 with at most 53 bits.
  const double scale = powerOfTwo(3 * k);
  return rounded * powerOfTwo(qe) * scale * scale;
}

}  // namespace

double powThreeHalves(double s) {
  std::uint64_t bits = bitCast<std::uint64_t>(s);
  if (bits >> 63) return s == 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();  // -0 gives +0
  int biased = static_cast<int>(bits >> 52);
  if (biased == 0x7ff) return s;  // +inf, NaN
  int exponent = biased - 1023;
  if (biased == 0) {
    if (s == 0) return 0.0;
    bits = bitCast<std::uint64_t>(s * 0x1p64);  // subnormal: make it normal, exactly
    exponent = static_cast<int>(bits >> 52) - 1023 - 64;
  }
  // s = scaled 2^(4k) with scaled in [1, 16): an even power of the square
  // root, so s^1.5 = scaled^1.5 2^(6k).
  const int k = exponent >> 2;  // rounds toward minus infinity
  const double scaled = bitCast<double>((bits & kSignificandBits) |
                                        static_cast<std::uint64_t>(exponent - 4 * k + 1023) << 52);
  // scaled^1.5 = scaled (r + d) with r the correctly rounded square root and
  // d = (scaled - r^2) / 2r its correction; scaled - r^2 is exact.
  const double r = std::sqrt(scaled);
  const DD square = twoProduct(r, r);
  const double residual = (scaled - square.hi) - square.lo;
  const double d = residual / (2.0 * r);
  const DD product = twoProduct(scaled, r);
  // v within 2^-102 of scaled^1.5, which lies in [1, 64): below 2^-50 of a
  // unit in the last place of the double v.hi. v.lo is the exact rest.
  const DD v = fastTwoSum(product.hi, product.lo + scaled * d);
  // Rounding v.hi is right unless the true value can be on the other side
  // of a midpoint: within 2^-40 units in the last place of one.
  const double ulp = powerOfTwo(biasedExponent(v.hi) - 1023 - 52);
  const double upperRoom = ulp * (0.5 - 0x1p-40);
  const double lowerRoom = (isPowerOfTwo(v.hi) ? ulp * 0.25 : ulp * 0.5) * (1 - 0x1p-39);
  if (v.lo < upperRoom && -v.lo < lowerRoom && 6 * k >= -1020) {
    // Exact, or the overflow to +inf where the rounded value is 2^1024 or more.
    const double scale = powerOfTwo(3 * k);
    return v.hi * scale * scale;
  }
  return roundExactly(scaled, v, k);
}

}  // namespace sim
