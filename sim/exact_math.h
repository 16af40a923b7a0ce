// SPDX-License-Identifier: MIT
// The three real functions the simulator needs beyond + - x /, correctly
// rounded: s^0.5, s^1.5, and the single-precision sine and cosine.
//
// Why they exist: the C library's pow, sin and cos are accurate to about the
// last digit, but which last digit they give differs between processors
// (glibc picks a path with fused multiply-add at run time where the
// processor has one), between C libraries (glibc, musl in the browser) and
// between compilers' constant folding. The correctly rounded result is
// unique, so these give it, and a launch shows the same digits on every
// machine. They call no C library function but the square root, which IEEE
// 754 rounds correctly everywhere, and they use no fused multiply-add: the
// exact products are Dekker's splitting.
//
// The sine and cosine are constexpr, so that the plot's constant angles cost
// nothing at run time.
#pragma once

#include <cmath>
#include <cstdint>

#include "console/bits.h"
#include "console/float_evaluation.h"

namespace sim {

// s^0.5, correctly rounded: the square root.
inline double powOneHalf(double s) { return std::sqrt(s); }

// s^1.5 correctly rounded to nearest, ties to even, for every double s >= 0,
// subnormal results and overflow to +inf included: 0 gives 0, +inf gives
// +inf, NaN and negative s give NaN.
double powThreeHalves(double s);

// The single-precision sine and cosine of |x| < 2^27 (the argument range
// the integrator accepts), correctly rounded to nearest. Beyond it, and for
// infinities and NaN, they give NaN.
constexpr float sinSingle(float x);
constexpr float cosSingle(float x);

namespace exact_detail {

using console::bitCast;

// ---- Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2.

struct DD {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly as hi + lo (Knuth), for any a and b.
constexpr DD twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly as hi + lo, for |a| >= |b| (Dekker).
constexpr DD fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as two halves of at most 26 bits each (Veltkamp), for |a| < 2^995.
constexpr DD split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a x b exactly as hi + lo (Dekker), barring overflow and underflow.
constexpr DD twoProduct(double a, double b) {
  const double p = a * b;
  const DD as = split(a);
  const DD bs = split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

constexpr DD add(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  const DD t = twoSum(a.lo, b.lo);
  s = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(s.hi, s.lo + t.lo);
}

constexpr DD add(DD a, double b) {
  const DD s = twoSum(a.hi, b);
  return fastTwoSum(s.hi, s.lo + a.lo);
}

constexpr DD mul(DD a, DD b) {
  const DD p = twoProduct(a.hi, b.hi);
  return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr DD div(DD a, double b) {
  const double q = a.hi / b;
  const DD p = twoProduct(q, b);
  return fastTwoSum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

constexpr DD negate(DD a) { return {-a.hi, -a.lo}; }

// ---- Argument reduction by pi/2.

// pi/2 as C1 + C2 + C3 + C4 + C5 to about 2^-189. C1 to C3 hold at most 26
// significant bits each, so that k x Ci is exact for every |k| < 2^27.
constexpr double kHalfPi1 = 0x1.921fb58p+0;
constexpr double kHalfPi2 = -0x1.dde974p-27;
constexpr double kHalfPi3 = 0x1.1a6263p-54;
constexpr double kHalfPi4 = 0x1.8a2e03707344ap-81;
constexpr double kHalfPi5 = 0x1.024e088a67cc7p-135;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Added and taken away again, rounds a double below 2^51 to an integer;
// the integer's low bits are then the low bits of the sum's significand.
constexpr double kRoundingShift = 0x1.8p52;

struct Reduced {
  DD r;                   // x - k pi/2, |r| <= pi/4 and a little
  unsigned quadrant = 0;  // k mod 4
};

// r = x - k pi/2 for the nearest integer k of x 2/pi, |x| < 2^27, to about
// 100 bits: every product below is exact but the last, whose rounding is
// below 2^-160, the sums lose no more than 2^-104 of their larger part, and
// no single comes nearer than 2^-27.8 to a multiple of pi/2 (at x =
// 0x1.f9cbe2p+7, as the exhaustive check finds).
constexpr Reduced reduce(float x) {
  const double xd = x;
  const double shifted = xd * kTwoOverPi + kRoundingShift;
  const double k = shifted - kRoundingShift;
  const auto quadrant = static_cast<unsigned>(bitCast<std::uint64_t>(shifted) & 3u);
  // Exact: x and k C1 lie within a factor 2 of each other (Sterbenz).
  const double t = xd - k * kHalfPi1;
  DD r = twoSum(t, -(k * kHalfPi2));
  r = add(r, -(k * kHalfPi3));
  r = add(r, negate(twoProduct(k, kHalfPi4)));
  r = add(r, -(k * kHalfPi5));
  return {r, quadrant};
}

// ---- Rounding to single.

// The neighbour of a positive single toward larger or smaller magnitude.
constexpr float nextSingle(float f, bool up) {
  const std::uint32_t bits = bitCast<std::uint32_t>(f);
  return bitCast<float>(up ? bits + 1u : bits - 1u);
}

struct Rounded {
  float value;
  bool decided;  // false when the value lay too near a midpoint of singles
};

// The single nearest to v, when v's relative error is below 2^-46: decided
// when no midpoint between two singles lies that close to v.
constexpr Rounded roundToSingle(double v) {
  const bool negative = v < 0;
  const double a = negative ? -v : v;
  const float f = static_cast<float>(a);
  const double fd = f;
  bool decided = true;
  if (fd != a) {
    const double midpoint = (fd + static_cast<double>(nextSingle(f, a > fd))) * 0.5;
    const double distance = a > midpoint ? a - midpoint : midpoint - a;
    decided = distance > a * 0x1p-46;
  }
  return {negative ? -f : f, decided};
}

// The single nearest to the double-double v: a hi that is itself exactly a
// midpoint between two singles is decided by the sign of lo.
constexpr float roundToSingle(DD v) {
  const bool negative = v.hi < 0;
  if (negative) v = negate(v);  // rounding to nearest is symmetric
  float f = static_cast<float>(v.hi);
  const double fd = f;
  if (fd != v.hi && v.lo != 0) {
    const bool above = v.hi > fd;
    const float g = nextSingle(f, above);
    if (v.hi == (fd + static_cast<double>(g)) * 0.5 && (v.lo > 0) == above) f = g;
  }
  return negative ? -f : f;
}

// ---- Sine and cosine of the reduced argument: Taylor series on
// |r| <= pi/4. The first omitted term is below 2^-63 of the sum for the
// double series, below 2^-120 for the double-double one.

// (-1)^(n/2) / n!, the coefficient of r^n in the sine's series (odd n) and
// in the cosine's (even n), for n up to 30: in double-double, and rounded
// to double.
struct Coefficients {
  DD dd[31];
  double d[31];
};

constexpr Coefficients seriesCoefficients() {
  Coefficients k{};
  DD f{1.0, 0.0};
  for (int n = 0; n <= 30; ++n) {
    if (n > 0) f = div(f, n);
    k.dd[n] = ((n / 2) % 2) ? negate(f) : f;
    k.d[n] = k.dd[n].hi;
  }
  return k;
}

inline constexpr Coefficients kSeries = seriesCoefficients();

constexpr double sinFast(double r) {
  const double r2 = r * r;
  double p = kSeries.d[17];
  for (int n = 15; n >= 3; n -= 2) p = p * r2 + kSeries.d[n];
  return r + (r * r2) * p;
}

constexpr double cosFast(double r) {
  const double r2 = r * r;
  double p = kSeries.d[18];
  for (int n = 16; n >= 4; n -= 2) p = p * r2 + kSeries.d[n];
  return (1.0 - 0.5 * r2) + (r2 * r2) * p;
}

constexpr DD sinSlow(DD r) {
  const DD r2 = mul(r, r);
  DD p = kSeries.dd[29];
  for (int n = 27; n >= 3; n -= 2) p = add(mul(p, r2), kSeries.dd[n]);
  return add(r, mul(mul(r, r2), p));
}

constexpr DD cosSlow(DD r) {
  const DD r2 = mul(r, r);
  DD p = kSeries.dd[30];
  for (int n = 28; n >= 2; n -= 2) p = add(mul(p, r2), kSeries.dd[n]);
  return add(mul(r2, p), 1.0);
}

constexpr bool inRange(float x) { return x < 134217728.0f && x > -134217728.0f; }

// Which function of r gives sin x (or cos x, with the quadrant shifted by
// one), and with which sign.
struct Quadrant {
  bool useCos;
  bool negative;
};

constexpr Quadrant sineQuadrant(unsigned quadrant) {
  return {(quadrant & 1u) != 0, (quadrant & 2u) != 0};
}

// The fast evaluation in double, and whether it decides the rounding.
constexpr Rounded sinFastPath(float x) {
  const Reduced red = reduce(x);
  const Quadrant q = sineQuadrant(red.quadrant);
  const double v = q.useCos ? cosFast(red.r.hi) : sinFast(red.r.hi);
  return roundToSingle(q.negative ? -v : v);
}

constexpr Rounded cosFastPath(float x) {
  const Reduced red = reduce(x);
  const Quadrant q = sineQuadrant(red.quadrant + 1u);
  const double v = q.useCos ? cosFast(red.r.hi) : sinFast(red.r.hi);
  return roundToSingle(q.negative ? -v : v);
}

// The evaluation in double-double, for the arguments the fast one leaves.
constexpr float sinSlowPath(float x) {
  const Reduced red = reduce(x);
  const Quadrant q = sineQuadrant(red.quadrant);
  const DD v = q.useCos ? cosSlow(red.r) : sinSlow(red.r);
  return roundToSingle(q.negative ? negate(v) : v);
}

constexpr float cosSlowPath(float x) {
  const Reduced red = reduce(x);
  const Quadrant q = sineQuadrant(red.quadrant + 1u);
  const DD v = q.useCos ? cosSlow(red.r) : sinSlow(red.r);
  return roundToSingle(q.negative ? negate(v) : v);
}

constexpr float kNaN = bitCast<float>(0x7fc00000u);

}  // namespace exact_detail

constexpr float sinSingle(float x) {
  if (!exact_detail::inRange(x)) return exact_detail::kNaN;
  if (x == 0) return x;  // keeps the sign of zero
  const exact_detail::Rounded fast = exact_detail::sinFastPath(x);
  return fast.decided ? fast.value : exact_detail::sinSlowPath(x);
}

constexpr float cosSingle(float x) {
  if (!exact_detail::inRange(x)) return exact_detail::kNaN;
  const exact_detail::Rounded fast = exact_detail::cosFastPath(x);
  return fast.decided ? fast.value : exact_detail::cosSlowPath(x);
}

}  // namespace sim
