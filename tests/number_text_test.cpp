// SPDX-License-Identifier: MIT
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "test_names.h"

namespace {

using console::formatDouble;
using console::formatSingle;

struct SingleCase {
  float value;
  const char* text;
};

void PrintTo(const SingleCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Each case is named after its value, which tells it from the others
// (0 and -0 show alike).
template <typename Case>
std::string valueName(const testing::TestParamInfo<Case>& info) {
  using Value = decltype(info.param.value);
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", std::numeric_limits<Value>::max_digits10,
                static_cast<double>(info.param.value));
  return testing_support::nameOfText(text);
}

class SingleNumberText : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleNumberText, Formats) {
  const SingleCase& c = GetParam();
  EXPECT_EQ(formatSingle(c.value).view(), std::string_view(c.text)) << std::hexfloat << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleNumberText,
    ::testing::Values(
        // Plain values and the status line's days.
        SingleCase{0.5f, " .5 "}, SingleCase{1.0f, " 1 "}, SingleCase{2.0f, " 2 "},
        SingleCase{1.96875f, " 1.96875 "}, SingleCase{12345678.0f, " 1.234568E+07 "},
        SingleCase{0.0f, " 0 "}, SingleCase{-0.0f, " 0 "},
        // Half up at the eighth digit: 1000312|5 goes up, where ties to even
        // would keep 1000312.
        SingleCase{100.03125f, " 100.0313 "},
        // The carry of the half-up rounding: 1.999999|88 becomes 2, and
        // 9.999999|5027 (a single below 1E-32) runs into a new exponent.
        SingleCase{0x1.fffffep+0f, " 2 "}, SingleCase{0x1.9f623cp-107f, " 1E-32 "},
        SingleCase{0x1.fffffep-1f, " .9999999 "},  // 9999999|40: no carry
        // Fixed while the digits stay within seven places.
        SingleCase{1234567.0f, " 1234567 "}, SingleCase{12345670.0f, " 1.234567E+07 "},
        SingleCase{9999999.0f, " 9999999 "}, SingleCase{10000000.0f, " 1E+07 "},
        SingleCase{1000000.0f, " 1000000 "}, SingleCase{1e-7f, " .0000001 "},
        SingleCase{1e-8f, " 1E-08 "}, SingleCase{0.1234567f, " .1234567 "},
        SingleCase{0.01234567f, " 1.234567E-02 "}, SingleCase{1.5e-7f, " 1.5E-07 "},
        // Negative values take "-" in the sign place.
        SingleCase{-2.0f, "-2 "}, SingleCase{-0.5f, "-.5 "},
        SingleCase{-12345678.0f, "-1.234568E+07 "},
        // The exact binary value goes through 16 digits first:
        // 0.1f is 0.1000000014901161, 1/3 0.3333333432674408.
        SingleCase{0.1f, " .1 "}, SingleCase{1.0f / 3.0f, " .3333333 "},
        SingleCase{2.0f / 3.0f, " .6666667 "},
        SingleCase{16777217.0f, " 1.677722E+07 "},  // stored as 16777216
        // The ends of the range.
        SingleCase{std::numeric_limits<float>::max(), " 3.402823E+38 "},
        SingleCase{std::numeric_limits<float>::min(), " 1.175494E-38 "},
        SingleCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
        SingleCase{-std::numeric_limits<float>::denorm_min(), "-1.401298E-45 "},
        SingleCase{0x1.8p-140f, " 1.076197E-42 "},  // a subnormal
        // Never shown by the program; printed sanely rather than crashing.
        SingleCase{std::numeric_limits<float>::infinity(), " inf "},
        SingleCase{-std::numeric_limits<float>::infinity(), "-inf "},
        SingleCase{std::numeric_limits<float>::quiet_NaN(), " nan "}),
    valueName<SingleCase>);

struct DoubleCase {
  double value;
  const char* text;
};

void PrintTo(const DoubleCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DoubleNumberText : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleNumberText, Formats) {
  const DoubleCase& c = GetParam();
  EXPECT_EQ(formatDouble(c.value).view(), std::string_view(c.text)) << std::hexfloat << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleNumberText,
    ::testing::Values(
        DoubleCase{1.0, " 1 "}, DoubleCase{0.5, " .5 "}, DoubleCase{32.0, " 32 "},
        DoubleCase{0.00048828125, " .00048828125 "},
        DoubleCase{1234.5678901234567, " 1234.567890123457 "},
        DoubleCase{1.2345678901234567E+19, " 1.234567890123457D+19 "},
        DoubleCase{-1234.5678901234567, "-1234.567890123457 "}, DoubleCase{-0.0, " 0 "},
        // Fixed while the digits stay within sixteen places.
        DoubleCase{1E16, " 1D+16 "}, DoubleCase{1E15, " 1000000000000000 "},
        DoubleCase{1.5E15, " 1500000000000000 "},
        DoubleCase{9007199254740992.0, " 9007199254740992 "},
        DoubleCase{18014398509481984.0, " 1.801439850948198D+16 "},
        DoubleCase{1E-16, " .0000000000000001 "}, DoubleCase{1E-17, " 1D-17 "},
        DoubleCase{0.1234567890123456, " .1234567890123456 "},
        DoubleCase{0.01234567890123456, " 1.234567890123456D-02 "},
        // Correct rounding to 16 digits.
        DoubleCase{0.1, " .1 "}, DoubleCase{1.0 / 3.0, " .3333333333333333 "},
        DoubleCase{2.0 / 3.0, " .6666666666666666 "},  // 0.66666666666666663
        // 1E-7, 1E+24 and 1E+38 are held as 9.99999999999999995E-08,
        // 9.99999999999999983E+23 and 9.99999999999999977E+37: the rounding
        // carries into a new first digit. 1E+23 is held as
        // 9.999999999999999161E+22 and does not.
        DoubleCase{1E-7, " .0000001 "}, DoubleCase{1E24, " 1D+24 "}, DoubleCase{1E38, " 1D+38 "},
        DoubleCase{1E23, " 9.999999999999999D+22 "},
        // A tie at the 16th digit (2^-24 = 5.9604644775390625E-08) goes to
        // the even digit.
        DoubleCase{0x1p-24, " 5.960464477539062D-08 "},
        // Three exponent digits at the ends of the range.
        DoubleCase{std::numeric_limits<double>::max(), " 1.797693134862316D+308 "},
        DoubleCase{std::numeric_limits<double>::min(), " 2.225073858507201D-308 "},
        DoubleCase{std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324 "},
        DoubleCase{-std::numeric_limits<double>::denorm_min(), "-4.940656458412465D-324 "},
        DoubleCase{1E100, " 1D+100 "}, DoubleCase{std::numeric_limits<double>::infinity(), " inf "},
        DoubleCase{std::numeric_limits<double>::quiet_NaN(), " nan "}),
    valueName<DoubleCase>);

// The digits and the power of ten of the first one, from a number text.
struct ShownNumber {
  std::string digits;
  int firstPower = 0;
};

ShownNumber parseShown(std::string_view text) {
  ShownNumber s;
  int pointAt = -1;
  int exponent = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      pointAt = static_cast<int>(s.digits.size());
    } else if (c == 'D' || c == 'E') {
      std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size() - 1,
                      exponent);
      break;
    } else if (c >= '0' && c <= '9') {
      s.digits.push_back(c);
    }
  }
  if (pointAt < 0) pointAt = static_cast<int>(s.digits.size());
  const std::size_t lead = s.digits.find_first_not_of('0');
  s.firstPower = pointAt - 1 - static_cast<int>(lead) + exponent;
  s.digits.erase(0, lead);
  while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
  return s;
}

// The same number as to_chars rounds it to 16 digits.
ShownNumber reference16(double magnitude) {
  char text[40];
  const auto end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 15).ptr;
  ShownNumber s;
  s.digits.push_back(text[0]);
  s.digits.append(text + 2, 15);
  while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
  std::from_chars(text + 18 + (text[18] == '+'), end, s.firstPower);
  return s;
}

// The 16-digit rounding works in exact integer arithmetic over most of the
// range; to_chars is the independent yardstick. The sweep covers every
// binary exponent, short and long significands (a widened single has at
// most 24 bits) and the neighbours of the powers of ten. It runs on both
// kinds of exact integers: the compiler's 128-bit type, where it has one,
// and the two 64-bit halves that serve where it has none.
struct DoubleFormatter {
  const char* name;
  console::NumberText (*format)(double);
};

void PrintTo(const DoubleFormatter& f, std::ostream* os) { *os << f.name; }

class DoubleNumberTextSweep : public ::testing::TestWithParam<DoubleFormatter> {};

TEST_P(DoubleNumberTextSweep, DigitsMatchCorrectRounding) {
  std::mt19937_64 random(20240601);
  const auto format = GetParam().format;
  auto check = [format](double v) {
    if (v == 0.0) return;  // the far end of the subnormals
    const std::string text(format(v).view());
    const ShownNumber shown = parseShown(text);
    const ShownNumber expected = reference16(std::fabs(v));
    ASSERT_EQ(shown.digits, expected.digits) << text << " for " << std::hexfloat << v;
    ASSERT_EQ(shown.firstPower, expected.firstPower) << text << " for " << std::hexfloat << v;
    ASSERT_EQ(text.front(), v < 0 ? '-' : ' ');
    ASSERT_EQ(text.back(), ' ');
  };
  for (int binaryPower = -1074; binaryPower <= 1023; ++binaryPower) {
    for (int bits : {1, 3, 24, 53}) {
      const std::uint64_t significand =
          (random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1));
      check(std::ldexp(static_cast<double>(significand), binaryPower - bits + 1));
      check(-std::ldexp(static_cast<double>(significand), binaryPower - bits + 1));
    }
  }
  for (int power = -323; power <= 308; ++power) {
    double p = std::pow(10.0, power);
    for (int step = 0; step < 3; ++step) {
      check(p);
      check(std::nextafter(p, 0.0));
      p = std::nextafter(p, std::numeric_limits<double>::infinity());
    }
  }
  for (int i = 0; i < 200000; ++i) {
    const double v = std::bit_cast<double>(random());
    if (std::isfinite(v) && v != 0.0) check(v);
  }
}

INSTANTIATE_TEST_SUITE_P(IntegerKinds, DoubleNumberTextSweep,
                         ::testing::Values(DoubleFormatter{"AsBuilt", formatDouble},
                                           DoubleFormatter{"TwoHalves",
                                                           console::formatDoubleInHalves}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A writer that puts texts off trusts the bound never to fall short of the
// text: a bound one too small leaves a stale character on the screen. Swept
// like the digits: every binary exponent with short and long significands
// (short ones have few fraction places, where the bound is tight), the
// neighbours of the powers of ten and of the halves at each digit, and
// random bits.
TEST(NumberTextLengthBound, NeverShorterThanTheText) {
  std::mt19937_64 random(20240602);
  auto checkDouble = [](double v) {
    const int length = formatDouble(v).length;
    ASSERT_GE(console::doubleTextLengthBound(v), length)
        << formatDouble(v).view() << " for " << std::hexfloat << v;
    ASSERT_GE(console::doubleTextLengthLimit(v), console::doubleTextLengthBound(v))
        << formatDouble(v).view() << " for " << std::hexfloat << v;
  };
  auto checkSingle = [](float v) {
    const int length = formatSingle(v).length;
    ASSERT_GE(console::singleTextLengthBound(v), length)
        << formatSingle(v).view() << " for " << std::hexfloat << v;
    ASSERT_GE(console::singleTextLengthLimit(v), console::singleTextLengthBound(v))
        << formatSingle(v).view() << " for " << std::hexfloat << v;
  };
  for (int binaryPower = -1074; binaryPower <= 1023; ++binaryPower) {
    for (int bits : {1, 2, 3, 5, 8, 13, 24, 40, 53}) {
      const std::uint64_t significand =
          (random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1));
      const double v = std::ldexp(static_cast<double>(significand), binaryPower - bits + 1);
      checkDouble(v);
      checkDouble(-v);
      const float f = static_cast<float>(v);
      if (std::isfinite(f)) {
        checkSingle(f);
        checkSingle(-f);
      }
    }
  }
  for (int power = -323; power <= 308; ++power) {
    const double p = std::pow(10.0, power);
    for (double m : {1.0, 9.5, 9.9999999, 9.999999999999999, 0.5, 5.0}) {
      double v = p * m;
      float f = static_cast<float>(v);
      for (int step = 0; step < 4; ++step) {
        checkDouble(v);
        checkDouble(std::nextafter(v, 0.0));
        v = std::nextafter(v, std::numeric_limits<double>::infinity());
        if (std::isfinite(f)) {
          checkSingle(f);
          checkSingle(std::nextafter(f, 0.0f));
          f = std::nextafter(f, std::numeric_limits<float>::infinity());
        }
      }
    }
  }
  for (int i = 0; i < 300000; ++i) {
    const double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) checkDouble(v);
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f)) checkSingle(f);
  }
  // The status line's own values: days that are sums of powers of two,
  // inverse steps that are powers of two.
  for (int k = -60; k <= 60; ++k) checkDouble(std::ldexp(1.0, k));
  for (int i = 0; i < 100000; ++i) {
    const float days =
        static_cast<float>(random() % (1u << 24)) / static_cast<float>(1u << (random() % 24));
    checkSingle(days);
  }
  for (double v :
       {0.0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), std::nan("")}) {
    checkDouble(v);
    checkSingle(static_cast<float>(v));
  }
}

// The limit of a binary exponent is about the longest text of the exponent:
// one character more at most (around 1E-99, where the bound keeps a margin).
TEST(NumberTextLengthBound, TheLimitOfABinaryExponentIsAboutItsLongestText) {
  std::mt19937_64 random(20240605);
  for (int biased = 1; biased < 2047; biased += 7) {
    int longest = 0;
    for (int i = 0; i < 2000; ++i) {
      // Values of this exponent, most with every significand bit set low.
      const std::uint64_t significand = i % 2 == 0 ? (random() | 1) : random();
      const double v = std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) |
                                             (significand & 0xFFFFFFFFFFFFFULL));
      longest = std::max(longest, static_cast<int>(formatDouble(v).length));
    }
    const double one = std::bit_cast<double>(static_cast<std::uint64_t>(biased) << 52);
    EXPECT_GE(longest, console::doubleTextLengthLimit(one) - 1) << std::hexfloat << one;
  }
}

// The limit of a quotient's text from its divisor alone is the limit of the
// quotient itself: every binary exponent of a normal divisor, powers of two
// and their neighbours, both signs, where the quotient turns subnormal and
// where it is zero.
TEST(NumberTextLengthBound, TheInverseLimitIsTheQuotientsLimit) {
  std::mt19937_64 random(20240606);
  auto check = [](double divisor) {
    ASSERT_EQ(console::inverseTextLengthLimit(divisor),
              console::doubleTextLengthLimit(1.0 / divisor))
        << std::hexfloat << divisor;
  };
  for (int biased = 1; biased <= 2046; ++biased) {
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>(biased) << 52);
    for (const double d : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power),
                           std::bit_cast<double>(std::bit_cast<std::uint64_t>(power) |
                                                 (random() & 0xFFFFFFFFFFFFFULL))}) {
      if (!(std::fabs(d) >= std::numeric_limits<double>::min()) || !std::isfinite(d)) continue;
      check(d);
      check(-d);
    }
  }
  check(std::numeric_limits<double>::min());
  check(std::numeric_limits<double>::max());
  check(std::numeric_limits<double>::infinity());
  check(-std::numeric_limits<double>::infinity());
}

// Where the bound is the length itself, a pass's text need not be made to
// know how far it reached: the status line's usual values are such.
TEST(NumberTextLengthBound, TightForTheStatusLinesUsualValues) {
  struct Case {
    double value;
    bool single;
  };
  const Case cases[] = {
      {100.03125, true},
      {1.96875, true},
      {2.0, true},
      {524288.0, true},
      {12345678.0, true},
      {2250.360147977656, false},
      {32.0, false},
      {0.00048828125, false},
      {1.2345678901234567E+19, false},
      {0.5, false},
      {1.234567890123457e-5, false},
      {1099511627776.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.single) {
      const float f = static_cast<float>(c.value);
      EXPECT_EQ(console::singleTextLengthBound(f), formatSingle(f).length);
    } else {
      EXPECT_EQ(console::doubleTextLengthBound(c.value), formatDouble(c.value).length);
    }
  }
  // The limits of the steady orbit's days and inverse accelerations are
  // their full lengths too.
  EXPECT_EQ(console::singleTextLengthLimit(100.03125f), formatSingle(100.03125f).length);
  EXPECT_EQ(console::doubleTextLengthLimit(2250.360147977656),
            formatDouble(2250.360147977656).length);
}
