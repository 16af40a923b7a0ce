// SPDX-License-Identifier: MIT
#include "sim/exact_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mpfr_oracle.h"

namespace {

using sim::cosSingle;
using sim::powOneHalf;
using sim::powThreeHalves;
using sim::sinSingle;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The same double or single bit for bit (any NaN is the same as any other).
bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}
bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
double ulpsAway(double v, std::int64_t n) {
  return fromBits(static_cast<std::uint64_t>(std::bit_cast<std::int64_t>(v) + n));
}

// Compares f with the oracle g on every input and reports the first few
// mismatches; returns how many there were.
template <typename Ours, typename Oracle>
int mismatches(const std::vector<double>& inputs, Ours f, Oracle g) {
  int count = 0;
  for (double s : inputs) {
    const double ours = f(s);
    const double expected = g(s);
    if (!same(ours, expected) && ++count <= 10) {
      ADD_FAILURE() << "s = " << hex(s) << ": " << hex(ours) << ", correctly rounded "
                    << hex(expected);
    }
  }
  std::printf("%zu inputs against the oracle, %d mismatches\n", inputs.size(), count);
  return count;
}

// ---- s^1.5 of perfect squares: the exact cube, rounded by integers.

// k^3 2^e rounded to the nearest double, ties to even, worked out in
// integers: to 53 bits, or to the quantum 2^-1074 below the normal range.
double roundedCube(std::uint64_t k, int e) {
  const std::uint64_t cube = k * k * k;  // below 2^54 for k below 2^18
  const int length = std::bit_width(cube);
  const int drop = std::max({0, length - 53, -1074 - e});
  if (drop >= 64) return 0.0;
  std::uint64_t kept = cube >> drop;
  if (drop > 0) {
    const std::uint64_t rest = cube & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
  }
  return std::ldexp(static_cast<double>(kept), e + drop);  // exact, or +inf
}

TEST(PowThreeHalves, PerfectSquaresGiveTheCubeRoundedToEven) {
  // k^2 2^2j for every k below 2^18: k^3 is a double up to 53 bits, and for
  // odd k from 208065 on a 54-bit odd number, exactly a midpoint between two
  // doubles. The scalings take the results into overflow, into the
  // subnormals (rounded once, at their quantum) and below them.
  int midpoints = 0;
  int failures = 0;
  int checked = 0;
  for (const int j : {0, 200, -200, 330, 335, -345, -350, -357, -362}) {
    for (std::uint64_t k = 1; k < (1u << 18); ++k) {
      const double s = std::ldexp(static_cast<double>(k * k), 2 * j);
      const double expected = roundedCube(k, 3 * j);
      const double ours = powThreeHalves(s);
      ++checked;
      if (!same(ours, expected) && ++failures <= 10) {
        ADD_FAILURE() << "k = " << k << ", j = " << j << ": " << hex(ours) << ", expected "
                      << hex(expected);
      }
      if (j == 0 && std::bit_width(k * k * k) == 54 && (k & 1)) ++midpoints;
    }
  }
  std::printf("%d perfect squares, %d mismatches\n", checked, failures);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(midpoints, (262143 - 208065) / 2 + 1);
}

TEST(PowThreeHalves, SpecialValues) {
  struct Case {
    double s;
    double expected;
  };
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {0.0, 0.0},
      {-0.0, 0.0},
      {kInf, kInf},
      {kNaN, kNaN},
      {-1.0, kNaN},
      {-kInf, kNaN},
      {-tiny, kNaN},
      {1.0, 1.0},
      {4.0, 8.0},
      {0.25, 0.125},
      {2.25 * 2.25, 2.25 * 2.25 * 2.25},
      {tiny, 0.0},  // 2^-1611
      {std::ldexp(1.0, -716), std::ldexp(1.0, -1074)},
      {std::ldexp(1.0, 682), std::ldexp(1.0, 1023)},
      {std::ldexp(1.0, 684), kInf},
      {std::numeric_limits<double>::max(), kInf},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(powThreeHalves(c.s), c.expected))
        << hex(c.s) << " gives " << hex(powThreeHalves(c.s)) << ", not " << hex(c.expected);
  }
}

TEST(PowThreeHalves, JustBesideAMidpointTheExactComparisonDecides) {
  // (1 + e)^1.5 = 1 + 1.5e + 0.375e^2 - ...: for e one unit in the last
  // place, next to a power of two, s^1.5 lies a midpoint plus a term of
  // 2^-54 units in the last place or less, too near for the double-double
  // to tell; only the exact comparison of s^3 with the midpoint's square
  // rounds them right. Also scaled by powers of 4, which scale the result
  // by powers of 8, as far as it stays a normal double.
  struct Case {
    double s;
    double expected;
  };
  const Case cases[] = {
      {1.0 + 0x1p-52, 1.0 + 0x1p-51},  // 1 + 1.5 2^-52 + 0.375 2^-104
      {1.0 - 0x1p-53, 1.0 - 0x1p-53},  // 1 - 1.5 2^-53 + 0.375 2^-106
      {4.0 - 0x1p-51, 8.0 - 0x1p-50},  // 8 (1 - 2^-53)^1.5
      {4.0 + 0x1p-50, 8.0 + 0x1p-48},  // 8 (1 + 2^-52)^1.5
  };
  for (const Case& c : cases) {
    for (const int j : {0, -100, 100, -170, 170}) {
      const double s = std::ldexp(c.s, 4 * j);
      const double expected = std::ldexp(c.expected, 6 * j);
      EXPECT_TRUE(same(powThreeHalves(s), expected))
          << hex(s) << " gives " << hex(powThreeHalves(s)) << ", not " << hex(expected);
    }
  }
}

// The doubles around the places where s^1.5 crosses a boundary of the
// double range, around powers of two, the smallest and largest normals and
// the subnormals.
std::vector<double> specialInputs() {
  std::vector<double> v;
  auto around = [&v](double centre, int n) {
    for (int i = -n; i <= n; ++i) v.push_back(ulpsAway(centre, i));
  };
  for (int e = -1074; e <= 1023; ++e) around(std::ldexp(1.0, e), 3);
  around(std::numeric_limits<double>::min(), 200);
  around(std::numeric_limits<double>::max(), 0);
  around(ulpsAway(std::numeric_limits<double>::max(), -200), 199);
  around(std::numeric_limits<double>::denorm_min(), 0);
  for (int i = 1; i <= 200; ++i) v.push_back(fromBits(static_cast<std::uint64_t>(i)));
  // s^1.5 at the overflow threshold (2^1024 - 2^970), the smallest normal
  // 2^-1022, the smallest subnormal 2^-1074 and its half, the boundary
  // between rounding to 0 and to 2^-1074.
  for (const double power : {1024.0 - 0x1p-54, -1022.0, -1074.0, -1075.0}) {
    around(std::exp2(power * 2 / 3), 3000);
  }
  return v;
}

TEST(PowThreeHalves, OracleSpecialInputs) {
  const std::vector<double> inputs = specialInputs();
  oracle::Mpfr mpfr;
  EXPECT_EQ(mismatches(inputs, powThreeHalves, [&](double s) { return mpfr.powThreeHalves(s); }),
            0);
  // The sweeps do cross the boundaries: both sides of each come out.
  int overflows = 0, finiteBig = 0, zeros = 0, smallest = 0;
  for (double s : inputs) {
    const double y = mpfr.powThreeHalves(s);
    overflows += y == kInf;
    finiteBig += y > 0x1p1023 && y < kInf;
    zeros += y == 0.0 && s > 0.0;
    smallest += y == std::numeric_limits<double>::denorm_min();
  }
  EXPECT_GT(overflows, 1000);
  EXPECT_GT(finiteBig, 1000);
  EXPECT_GT(zeros, 1000);
  EXPECT_GT(smallest, 1000);
}

TEST(PowThreeHalves, TheOracleAgreesWithMpfrsGeneralPower) {
  // The fast oracle (a 200-bit root times s) against MPFR's own general
  // power, on the special inputs and some random ones.
  std::vector<double> inputs = specialInputs();
  std::mt19937_64 random(9);
  for (int i = 0; i < 10000; ++i) inputs.push_back(fromBits(random() >> 1));
  oracle::Mpfr mpfr;
  EXPECT_EQ(mismatches(
                inputs, [&](double s) { return mpfr.powThreeHalves(s); },
                [&](double s) { return mpfr.pow(s, 1.5); }),
            0);
}

// A million doubles of random bits each (so uniform over the exponents),
// and a quarter million near perfect squares of every size.
class PowThreeHalvesRandom : public ::testing::TestWithParam<int> {};

TEST_P(PowThreeHalvesRandom, Oracle) {
  std::mt19937_64 random(static_cast<std::uint64_t>(GetParam()));
  std::vector<double> inputs;
  while (inputs.size() < 1000000) {
    const double s = fromBits(random() >> 1);
    if (std::isfinite(s)) inputs.push_back(s);
  }
  std::uniform_int_distribution<std::uint64_t> root(1, std::uint64_t{1} << 26);
  std::uniform_int_distribution<int> scale(-268, 242);
  std::uniform_int_distribution<int> offset(-3, 3);
  for (int i = 0; i < 250000; ++i) {
    const auto k = static_cast<double>(root(random));
    const double s = std::ldexp(ulpsAway(k * k, offset(random)), 4 * scale(random));
    if (std::isfinite(s)) inputs.push_back(s);
  }
  oracle::Mpfr mpfr;
  EXPECT_EQ(mismatches(inputs, powThreeHalves, [&](double s) { return mpfr.powThreeHalves(s); }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PowThreeHalvesRandom, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

TEST(PowOneHalf, Oracle) {
  std::vector<double> inputs = specialInputs();
  std::mt19937_64 random(5);
  for (int i = 0; i < 500000; ++i) inputs.push_back(fromBits(random() >> 1));
  oracle::Mpfr mpfr;
  EXPECT_EQ(mismatches(inputs, powOneHalf, [&](double s) { return mpfr.sqrt(s); }), 0);
}

// ---- The single sine and cosine.

std::string hex(float v) { return hex(static_cast<double>(v)); }

int trigMismatches(const std::vector<float>& inputs) {
  oracle::Mpfr mpfr;
  int count = 0;
  for (float x : inputs) {
    const oracle::Mpfr::SinCos expected = mpfr.sinCos(x);
    const float s = sinSingle(x);
    const float c = cosSingle(x);
    if ((!same(s, expected.sin) || !same(c, expected.cos)) && ++count <= 10) {
      ADD_FAILURE() << "x = " << hex(x) << ": sine " << hex(s) << ", correctly rounded "
                    << hex(expected.sin) << "; cosine " << hex(c) << ", correctly rounded "
                    << hex(expected.cos);
    }
  }
  std::printf("%zu arguments against MPFR, %d mismatches\n", inputs.size(), count);
  return count;
}

TEST(SinCosSingle, SpecialValues) {
  EXPECT_TRUE(same(sinSingle(0.0f), 0.0f));
  EXPECT_TRUE(same(sinSingle(-0.0f), -0.0f));
  EXPECT_EQ(cosSingle(0.0f), 1.0f);
  EXPECT_EQ(cosSingle(-0.0f), 1.0f);
  const float tiny = std::numeric_limits<float>::denorm_min();
  EXPECT_TRUE(same(sinSingle(-tiny), -tiny));
  EXPECT_EQ(cosSingle(tiny), 1.0f);
  // Beyond the accepted range: NaN, and no hang.
  for (const float x :
       {0x1p27f, -0x1p27f, 3e38f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(sinSingle(x))) << x;
    EXPECT_TRUE(std::isnan(cosSingle(x))) << x;
  }
  // The largest accepted arguments, and a few that land near a multiple
  // of pi/2, against the oracle.
  EXPECT_EQ(trigMismatches({0x1.fffffep26f, -0x1.fffffep26f, 1.5707964f, 3.1415927f, 4.712389f,
                            6.2831855f, 2.0f * 3.1415927f * 1000.0f}),
            0);
}

TEST(SinCosSingle, ThePlotsConstantsAreTheCorrectlyRoundedOnes) {
  // Folded by the compiler, with the values they always had.
  constexpr float degToRad = (2.0f * 3.141592f) / 360.0f;
  static_assert(sim::cosSingle(0.0f * degToRad) == 1.0f);
  static_assert(sim::sinSingle(0.0f * degToRad) == 0.0f);
  static_assert(sim::cosSingle(90.0f * degToRad) == 0x1.5110b4p-22f);  // about 3.1E-7
  static_assert(sim::sinSingle(90.0f * degToRad) == 1.0f);
  EXPECT_EQ(trigMismatches({0.0f * degToRad, 90.0f * degToRad}), 0);
}

// Arguments as close to a multiple of pi/2 as singles come, where the
// reduction cancels the most: the singles nearest k pi/2 for k all over
// the range.
TEST(SinCosSingle, OracleNearMultiplesOfHalfPi) {
  std::vector<float> inputs;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> multiple(1, 85000000);
  for (int i = 0; i < 100000; ++i) {
    const int k = i < 2000 ? i + 1 : multiple(random);
    const float nearest = static_cast<float>(k * 1.5707963267948966);
    for (int step = -1; step <= 1; ++step) {
      const float x = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nearest) + step);
      if (x < 0x1p27f) {
        inputs.push_back(x);
        inputs.push_back(-x);
      }
    }
  }
  EXPECT_EQ(trigMismatches(inputs), 0);
}

// Random singles of every exponent from the subnormals to 2^26, both signs:
// each band of exponents a test of its own.
struct ExponentBand {
  int low, high;  // exponents from -126 to 26; -150 stands for the subnormals
};

class SinCosSingleExponents : public ::testing::TestWithParam<ExponentBand> {};

TEST_P(SinCosSingleExponents, Oracle) {
  const ExponentBand band = GetParam();
  std::mt19937 random(static_cast<std::uint32_t>(band.low + 1000));
  std::vector<float> inputs;
  for (int e = band.low; e <= band.high; ++e) {
    if (e > -150 && e < -126) continue;  // the subnormals stand for these
    for (int i = 0; i < 16000; ++i) {
      const std::uint32_t significand = random() & 0x7fffffu;
      const std::uint32_t exponent = e == -150 ? 0u : static_cast<std::uint32_t>(e + 127);
      const std::uint32_t sign = (i & 1u) << 31;
      inputs.push_back(std::bit_cast<float>(sign | exponent << 23 | significand));
    }
  }
  EXPECT_EQ(trigMismatches(inputs), 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, SinCosSingleExponents,
                         ::testing::Values(ExponentBand{-150, -61}, ExponentBand{-60, -1},
                                           ExponentBand{0, 8}, ExponentBand{9, 16},
                                           ExponentBand{17, 21}, ExponentBand{22, 26}),
                         [](const auto& info) {
                           auto name = [](int e) {
                             return (e < 0 ? "Minus" : "") + std::to_string(std::abs(e));
                           };
                           return "Exponents" + name(info.param.low) + "To" + name(info.param.high);
                         });

// theta = (90 - angle) x degToRad in single, for the launch angles -3600 to
// 3600 in steps of 0.01, each the single nearest to its decimal entry.
class SinCosSingleLaunchAngles : public ::testing::TestWithParam<int> {};

TEST_P(SinCosSingleLaunchAngles, Oracle) {
  const float degToRad = (2.0f * 3.141592f) / 360.0f;
  std::vector<float> thetas;
  const int last = GetParam() == 180000 ? 360000 : GetParam() + 179999;
  for (int hundredths = GetParam(); hundredths <= last; ++hundredths) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%d.%02d", hundredths < 0 ? "-" : "",
                  std::abs(hundredths) / 100, std::abs(hundredths) % 100);
    const float angle = std::strtof(entry, nullptr);
    thetas.push_back((90.0f - angle) * degToRad);
  }
  EXPECT_EQ(trigMismatches(thetas), 0);
}

INSTANTIATE_TEST_SUITE_P(Quarters, SinCosSingleLaunchAngles,
                         ::testing::Values(-360000, -180000, 0, 180000), [](const auto& info) {
                           const int degrees = info.param / 100;
                           return "angles_from_" + std::string(degrees < 0 ? "minus" : "") +
                                  std::to_string(std::abs(degrees));
                         });

// ---- The slow paths.

TEST(SinCosSingle, ArgumentsNearAMidpointTakeTheSlowPathAndComeOutRight) {
  // Some of the 512 that the exhaustive check finds: the double evaluation
  // lies too near a midpoint between two singles to decide, and the
  // double-double one decides. For 9830.3984375 the double alone would
  // round the sine the wrong way.
  struct Case {
    float x;
    bool sine;
    bool doubleIsWrong;
  };
  const Case cases[] = {
      {0x1.33333p+13f, true, true},     {-0x1.33333p+13f, true, true},
      {0x1p-12f, false, false},         {-0x1.fffffap-13f, false, false},
      {0x1.d12ecep-12f, true, false},   {-0x1.ad543cp-7f, true, false},
      {-0x1.894b14p-1f, false, false},  {-0x1.ce1026p+2f, true, false},
      {-0x1.a88a5p+6f, true, false},    {-0x1.9fdaap+16f, false, false},
      {-0x1.490ec2p+22f, false, false}, {-0x1.2baf94p+25f, true, false},
  };
  oracle::Mpfr mpfr;
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.x));
    const auto fast =
        c.sine ? sim::exact_detail::sinFastPath(c.x) : sim::exact_detail::cosFastPath(c.x);
    EXPECT_FALSE(fast.decided);
    const oracle::Mpfr::SinCos e = mpfr.sinCos(c.x);
    const float expected = c.sine ? e.sin : e.cos;
    EXPECT_TRUE(same(c.sine ? sinSingle(c.x) : cosSingle(c.x), expected));
    EXPECT_EQ(fast.value != expected, c.doubleIsWrong);
  }
}

TEST(SinCosSingle, ADoubleDoubleOnAMidpointIsDecidedByItsLowPart) {
  using sim::exact_detail::DD;
  using sim::exact_detail::roundToSingle;
  const double midpoint = 1.0 + 0x1p-24;         // between 1 and 1 + 2^-23
  const double oddMidpoint = 1.0 + 3 * 0x1p-24;  // between 1 + 2^-23 and 1 + 2^-22
  struct Case {
    DD v;
    float expected = 0.0f;
  };
  const Case cases[] = {
      {{midpoint, 0x1p-80}, 1.0f + 0x1p-23f},
      {{midpoint, -0x1p-80}, 1.0f},
      {{midpoint, 0.0}, 1.0f},  // a tie: to even
      {{oddMidpoint, 0.0}, 1.0f + 0x1p-22f},
      {{oddMidpoint, -0x1p-90}, 1.0f + 0x1p-23f},
      {{-midpoint, -0x1p-80}, -(1.0f + 0x1p-23f)},
      {{-midpoint, 0x1p-80}, -1.0f},
      {{1.0 - 0x1p-25, 0x1p-90}, 1.0f},  // just above the midpoint below 1
      {{1.0 - 0x1p-25, -0x1p-90}, 1.0f - 0x1p-24f},
      {{1.0 + 0x1p-30, -0x1p-90}, 1.0f},  // no midpoint: lo changes nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundToSingle(c.v), c.expected) << hex(c.v.hi) << " + " << hex(c.v.lo);
  }
}

TEST(SinCosSingle, TheReductionsPiOverTwoIsRightToItsLastPart) {
  using namespace sim::exact_detail;
  mpfr_t halfPi, sum;
  mpfr_inits2(400, halfPi, sum, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  mpfr_set_d(sum, 0.0, MPFR_RNDN);
  for (double part : {kHalfPi1, kHalfPi2, kHalfPi3, kHalfPi4, kHalfPi5}) {
    mpfr_add_d(sum, sum, part, MPFR_RNDN);  // exact at 400 bits
  }
  mpfr_sub(sum, sum, halfPi, MPFR_RNDN);
  EXPECT_LT(std::fabs(mpfr_get_d(sum, MPFR_RNDN)), 0x1p-185);
  mpfr_clears(halfPi, sum, static_cast<mpfr_ptr>(nullptr));
  // The first three parts times any k below 2^27 are exact: 26 bits or less.
  for (double part : {kHalfPi1, kHalfPi2, kHalfPi3}) {
    const std::uint64_t bits =
        (std::bit_cast<std::uint64_t>(part) & ((1ull << 52) - 1)) | 1ull << 52;
    EXPECT_LE(53 - std::countr_zero(bits), 26) << hex(part);
  }
}

}  // namespace
