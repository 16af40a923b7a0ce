// SPDX-License-Identifier: MIT
#include "console/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/bits.h"
#include "console/float_evaluation.h"
#include "console/unsigned128.h"

namespace console {

namespace {

constexpr int kSinglePlaces = 7;
constexpr int kDoublePlaces = 16;
// The digits every number passes through first, single or double.
constexpr int kRoundedDigits = 16;

// A number as its leading significant digits and the power of ten of the
// first one: digits[0] is worth 10^firstPower.
struct Digits {
  char digits[kRoundedDigits];
  int count = 0;
  int firstPower = 0;
};

// The magnitude (finite, non-zero) rounded correctly to 16 significant
// digits by the C library's printf, which converts exactly (glibc and the
// browser build's musl alike, exact ties to even in the default rounding
// mode), with no allocation, but some hundreds of ns a call. It serves the
// magnitudes the integer path below cannot hold.
Digits roundTo16Slow(double magnitude) {
  char text[48];
  // "d.ddddddddddddddde-324" at the longest (22 characters): the layout is
  // fixed by the precision. The digits are read around the point, whatever
  // character the locale gives it.
  const int length = std::snprintf(text, sizeof text, "%.*e", kRoundedDigits - 1, magnitude);
  const char* end = text + (length > 0 && length < static_cast<int>(sizeof text) ? length : 0);
  Digits d;
  const char* p = text;
  while (p < end && d.count < kRoundedDigits) {
    if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
    ++p;
  }
  while (p < end && *p != 'e') ++p;
  ++p;  // past the 'e'
  const bool negativePower = p < end && *p == '-';
  ++p;
  int power = 0;
  for (; p < end; ++p) power = power * 10 + (*p - '0');
  d.firstPower = negativePower ? -power : power;
  return d;
}

// The exact integers of the fast path below: the compiler's own 128-bit
// type where it has one (64-bit processors), else two 64-bit halves. Both
// give the same digits; the halves are slower.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 FastWide;
#else
using FastWide = Unsigned128;
#endif

constexpr int kMaxWidePower = 38;  // 10^38 < 2^127

template <typename Wide>
struct WidePowers {
  Wide of[kMaxWidePower + 1];
  int bits[kMaxWidePower + 1];  // bit width of each power
  constexpr WidePowers() : of(), bits() {
    Wide p = 1;
    for (int i = 0; i <= kMaxWidePower; ++i) {
      of[i] = p;
      int width = 0;
      for (Wide r = p; r != 0; r >>= 1) ++width;
      bits[i] = width;
      p *= 10;
    }
  }
};
template <typename Wide>
constexpr WidePowers<Wide> kPowersOfTen;

constexpr std::uint64_t kTenTo15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t kTenTo16 = 10'000'000'000'000'000ULL;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// What is left of m * 2^q * 10^k beyond its whole part, against one half.
enum class Rest { kZero, kBelowHalf, kHalf, kAboveHalf };

// floor(m * 2^q * 10^k) and the rest, exact in 128 bits; false where the
// operands do not fit.
template <typename Wide>
bool scaleExactly(std::uint64_t m, int q, int k, std::uint64_t& whole, Rest& rest) {
  Wide quotient;
  if (k >= 0) {
    if (k > kMaxWidePower) return false;
    // m * 10^k must stay below 2^127.
    if (static_cast<int>(std::bit_width(m)) + kPowersOfTen<Wide>.bits[k] > 127) return false;
    const Wide num = static_cast<Wide>(m) * kPowersOfTen<Wide>.of[k];
    if (q >= 0) {
      if (static_cast<int>(std::bit_width(m)) + kPowersOfTen<Wide>.bits[k] + q > 127) return false;
      quotient = num << q;
      rest = Rest::kZero;
    } else {
      const int shift = -q;
      if (shift > 126) return false;
      quotient = num >> shift;
      const Wide left = num & ((static_cast<Wide>(1) << shift) - 1);
      const Wide halfUnit = static_cast<Wide>(1) << (shift - 1);
      rest = left == 0          ? Rest::kZero
             : left < halfUnit  ? Rest::kBelowHalf
             : left == halfUnit ? Rest::kHalf
                                : Rest::kAboveHalf;
    }
  } else {
    if (q < 0 || q > 127 - static_cast<int>(std::bit_width(m)) || -k > kMaxWidePower) return false;
    const Wide num = static_cast<Wide>(m) << q;
    const Wide den = kPowersOfTen<Wide>.of[-k];
    quotient = num / den;
    const Wide left = num - quotient * den;
    const Wide twiceLeft = left * 2;  // left < den < 2^127
    rest = left == 0          ? Rest::kZero
           : twiceLeft < den  ? Rest::kBelowHalf
           : twiceLeft == den ? Rest::kHalf
                              : Rest::kAboveHalf;
  }
  // The decimal power is the estimate or one more, so the whole part has 16
  // or 17 digits; anything else would be a fault here, and the slow path
  // is always right.
  if (quotient < kTenTo15 || quotient >= static_cast<Wide>(kTenTo16) * 10) return false;
  whole = static_cast<std::uint64_t>(quotient);
  return true;
}

// Eight decimal digits of value (below 10^8), as four pairs.
void writeEightDigits(std::uint32_t value, char* out) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// The same 16 digits as roundTo16Slow (exact ties to even),
// computed as round(v * 10^(15 - X)) in exact integers. That covers about
// 1E-7 to 1.7E+38 for any double (1E-16 up for a widened single), every
// value the program shows in practice, at a fraction of the cost.
template <typename Wide>
Digits roundTo16(double magnitude) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);   // the sign bit is clear
  if (biased == 0) return roundTo16Slow(magnitude);  // subnormal
  std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  int q = biased - 1075;  // magnitude = m * 2^q
  // A widened single has at most 24 significant bits; without the trailing
  // zero bits its products stay small and the exact path reaches further.
  const int zeroBits = std::countr_zero(m);
  m >>= zeroBits;
  q += zeroBits;
  const int binaryPower = biased - 1023;
  // floor(binaryPower * log10(2)); the decimal power is this or one more.
  int firstPower = (binaryPower * 315653) >> 20;
  std::uint64_t whole = 0;
  Rest rest = Rest::kZero;
  if (!scaleExactly<Wide>(m, q, 15 - firstPower, whole, rest)) return roundTo16Slow(magnitude);
  if (whole >= kTenTo16) {
    // One digit too many: floor(x / 10) = floor(floor(x) / 10), and the
    // digit dropped joins the rest.
    ++firstPower;
    const unsigned dropped = static_cast<unsigned>(whole % 10);
    whole /= 10;
    if (dropped == 0) {
      rest = rest == Rest::kZero ? Rest::kZero : Rest::kBelowHalf;
    } else if (dropped < 5) {
      rest = Rest::kBelowHalf;
    } else if (dropped == 5) {
      rest = rest == Rest::kZero ? Rest::kHalf : Rest::kAboveHalf;
    } else {
      rest = Rest::kAboveHalf;
    }
  }
  if (rest == Rest::kAboveHalf || (rest == Rest::kHalf && (whole & 1) != 0)) ++whole;
  if (whole == kTenTo16) {  // 9999999999999999.5 and the like
    whole = kTenTo15;
    ++firstPower;
  }
  Digits d;
  d.count = kRoundedDigits;
  d.firstPower = firstPower;
  writeEightDigits(static_cast<std::uint32_t>(whole / 100'000'000), d.digits);
  writeEightDigits(static_cast<std::uint32_t>(whole % 100'000'000), d.digits + 8);
  return d;
}

// A single shows 7 digits: the 16-digit text is rounded half up at the
// eighth digit, as decimal text, so a run of nines carries into a new
// leading 1 (9999999.5 becomes 1E+07).
void roundHalfUpTo(Digits& d, int keep) {
  if (d.count <= keep) return;
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digits[i] == '9') {
    d.digits[i] = '0';
    --i;
  }
  if (i >= 0) {
    ++d.digits[i];
  } else {
    d.digits[0] = '1';
    d.count = 1;
    ++d.firstPower;
  }
}

void dropTrailingZeros(Digits& d) {
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
}

// Lays out sign, digits and the closing blank. places is 7 or 16, letter
// the exponent letter of the precision. The longest text is 24 characters
// ("-4.940656458412465D-324 "), well inside the 32 of NumberText.
NumberText layOut(bool negative, const Digits& d, int places, char letter) {
  NumberText out;
  char* c = out.chars;
  *c++ = negative ? '-' : ' ';
  const int n = d.count;
  const int lastPower = d.firstPower - n + 1;  // the last digit is worth 10^lastPower
  const bool fixed = lastPower <= places && lastPower >= -places && lastPower + n <= places;
  if (fixed) {
    if (lastPower >= 0) {
      for (int i = 0; i < n; ++i) *c++ = d.digits[i];
      for (int i = 0; i < lastPower; ++i) *c++ = '0';
    } else if (d.firstPower >= 0) {
      const int whole = d.firstPower + 1;
      for (int i = 0; i < whole; ++i) *c++ = d.digits[i];
      *c++ = '.';
      for (int i = whole; i < n; ++i) *c++ = d.digits[i];
    } else {
      // No zero before the point: .5, .00048828125.
      *c++ = '.';
      for (int i = 0; i < -d.firstPower - 1; ++i) *c++ = '0';
      for (int i = 0; i < n; ++i) *c++ = d.digits[i];
    }
  } else {
    *c++ = d.digits[0];
    if (n > 1) {
      *c++ = '.';
      for (int i = 1; i < n; ++i) *c++ = d.digits[i];
    }
    *c++ = letter;
    *c++ = d.firstPower < 0 ? '-' : '+';
    int power = d.firstPower < 0 ? -d.firstPower : d.firstPower;
    // A double reaches three exponent digits (1D+308, 4.940656458412465D-324).
    if (power >= 100) {
      *c++ = static_cast<char>('0' + power / 100);
      power %= 100;
    }
    *c++ = static_cast<char>('0' + power / 10);
    *c++ = static_cast<char>('0' + power % 10);
  }
  *c++ = ' ';
  out.length = static_cast<std::uint8_t>(c - out.chars);
  return out;
}

NumberText fromText(const char* text) {
  NumberText out;
  const std::size_t n = std::strlen(text);
  std::memcpy(out.chars, text, n);
  out.length = static_cast<std::uint8_t>(n);
  return out;
}

// The program never shows an infinity or a NaN (an overflow is an error
// before it is stored), but a caller's fault must not crash the console:
// such values print as " inf ", "-inf " and " nan ", in the same frame of
// sign position and closing blank.
bool isSpecial(double value, NumberText& out) {
  if (std::isnan(value)) {
    out = fromText(" nan ");
    return true;
  }
  if (std::isinf(value)) {
    out = fromText(value < 0 ? "-inf " : " inf ");
    return true;
  }
  if (value == 0.0) {  // negative zero too: there is no "-0"
    out = fromText(" 0 ");
    return true;
  }
  return false;
}

template <typename Wide = FastWide>
NumberText format(double value, int places, char letter) {
  NumberText special;
  if (isSpecial(value, special)) return special;
  const bool negative = std::signbit(value);
  Digits d = roundTo16<Wide>(std::fabs(value));
  if (places < kRoundedDigits) roundHalfUpTo(d, places);
  dropTrailingZeros(d);
  return layOut(negative, d, places, letter);
}

}  // namespace

// The single is widened exactly, so the 16-digit rounding sees its exact
// binary value; only then are its digits cut to seven.
NumberText formatSingle(float value) {
  return format(static_cast<double>(value), kSinglePlaces, 'E');
}

NumberText formatDouble(double value) { return format(value, kDoublePlaces, 'D'); }

NumberText formatDoubleInHalves(double value) {
  return format<Unsigned128>(value, kDoublePlaces, 'D');
}

namespace {

// The decimal places of a magnitude's binary fraction: m * 2^q with m odd
// has exactly -q of them when q < 0, and none otherwise.
constexpr int fractionPlaces(std::uint64_t significand, int exponent) {
  const int q = exponent + std::countr_zero(significand);
  return q < 0 ? -q : 0;
}

constexpr double kPowerOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                  1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// The number of digits before the point of a magnitude from 1 to below
// 10^places.
constexpr int wholeDigits(double magnitude, int places) {
  int digits = 1;
  while (digits < places && magnitude >= kPowerOfTen[digits]) ++digits;
  return digits;
}

// Of a finite, non-zero magnitude with `fraction` decimal places, shown
// with `places` significant digits at most: sign, digits, point and blank.
// The digits never outnumber the value's own, and rounding them can only
// drop places, so every bound below holds whatever the rounding does:
//  - from 1 to below 10^places the text is fixed: the whole digits, and a
//    point with at most `places - whole` of the fraction's places;
//  - below 1, fixed whenever the last digit kept lies within `places`
//    places of the point: always from 0.1 on, and whenever the value has
//    no more than `places` places at all; a point, those places, no zero
//    before it.
// Anything else may take the exponent form, bounded by `exponentForm`.
// The bound never falls as `fraction` grows.
constexpr int lengthBound(double magnitude, int fraction, int places, int exponentForm) {
  if (magnitude >= kPowerOfTen[places]) return exponentForm;
  if (magnitude >= 1.0) {
    const int whole = wholeDigits(magnitude, places);
    const int kept = std::min(fraction, places - whole);
    return kept == 0 ? whole + 2 : whole + kept + 3;
  }
  if (magnitude >= 0.1) return std::min(fraction, places) + 3;
  if (fraction <= places) return fraction + 3;
  return exponentForm;
}

// "-1.234568E-38 ": seven digits, a point, the letter, a sign, and two
// exponent digits (a single's exponent never reaches 100).
constexpr int kSingleExponentForm = 14;

// "-1.234567890123457D+99 ": sixteen digits with two exponent digits, one
// more for an exponent of 100 or more (or of -100 or less; 1E-98 keeps
// clear of the doubles just around 1E-99).
constexpr int doubleExponentForm(double magnitude) {
  return magnitude < 1e99 && magnitude >= 1e-98 ? 23 : 24;
}

// The parts of a finite magnitude's binary form: significand and the power
// of two of its last bit.
template <typename Bits, int kStoredBits, int kBias>
struct BinaryForm {
  std::uint64_t significand;
  int exponent;
  static constexpr BinaryForm of(Bits bits) {
    const int biased = static_cast<int>((bits >> kStoredBits) &
                                        ((Bits{1} << (sizeof(Bits) * 8 - 1 - kStoredBits)) - 1));
    const std::uint64_t stored = bits & ((Bits{1} << kStoredBits) - 1);
    return {biased == 0 ? stored : (stored | (std::uint64_t{1} << kStoredBits)),
            (biased == 0 ? 1 : biased) - kBias - kStoredBits};
  }
};
using SingleForm = BinaryForm<std::uint32_t, 23, 127>;
using DoubleForm = BinaryForm<std::uint64_t, 52, 1023>;

constexpr int singleBound(float value) {
  if (!(value - value == 0.0f)) return 5;  // " inf ", "-inf ", " nan "
  if (value == 0.0f) return 3;
  const SingleForm form = SingleForm::of(bitCast<std::uint32_t>(value));
  const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);
  return lengthBound(magnitude, fractionPlaces(form.significand, form.exponent), kSinglePlaces,
                     kSingleExponentForm);
}

constexpr int doubleBound(double value) {
  if (!(value - value == 0.0)) return 5;
  if (value == 0.0) return 3;
  const DoubleForm form = DoubleForm::of(bitCast<std::uint64_t>(value));
  const double magnitude = value < 0 ? -value : value;
  return lengthBound(magnitude, fractionPlaces(form.significand, form.exponent), kDoublePlaces,
                     doubleExponentForm(magnitude));
}

// The thresholds at which lengthBound and doubleExponentForm change with
// the magnitude: a binary exponent's longest text is found at its ends and
// on either side of those within it.
constexpr double kThresholds[] = {1e-98, 0.1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e99};

// The longest text of any value with this biased binary exponent: the
// bound at the most fraction places the exponent allows (all of the
// significand's bits below the point), at its ends and at the thresholds.
template <typename Bits, typename Real, int kStoredBits, int kBias>
constexpr int binaryExponentBound(int biased, int (*bound)(double magnitude, int fraction)) {
  const int lowestBitPower = (biased == 0 ? 1 : biased) - kBias - kStoredBits;
  const int fraction = lowestBitPower < 0 ? -lowestBitPower : 0;
  // The smallest value of the exponent (of the subnormals, the very
  // smallest) and the largest.
  const Real low =
      bitCast<Real>(static_cast<Bits>(biased == 0 ? 1 : static_cast<Bits>(biased) << kStoredBits));
  const Real below =
      bitCast<Real>(static_cast<Bits>((static_cast<Bits>(biased + 1) << kStoredBits) - 1));
  int longest = std::max(bound(static_cast<double>(low), fraction),
                         bound(static_cast<double>(below), fraction));
  for (const double t : kThresholds) {
    if (!(t > static_cast<double>(low) && t <= static_cast<double>(below))) continue;
    const Real at = static_cast<Real>(t);
    const Real under = bitCast<Real>(static_cast<Bits>(bitCast<Bits>(at) - 1));
    for (const Real r : {at, under}) {
      if (static_cast<double>(r) >= static_cast<double>(low) &&
          static_cast<double>(r) <= static_cast<double>(below)) {
        longest = std::max(longest, bound(static_cast<double>(r), fraction));
      }
    }
  }
  return longest;
}

constexpr int singleMagnitudeBound(double magnitude, int fraction) {
  return lengthBound(magnitude, fraction, kSinglePlaces, kSingleExponentForm);
}
constexpr int doubleMagnitudeBound(double magnitude, int fraction) {
  return lengthBound(magnitude, fraction, kDoublePlaces, doubleExponentForm(magnitude));
}

struct ExponentBounds {
  std::uint8_t single[256];
  std::uint8_t dbl[2048];
  constexpr ExponentBounds() : single(), dbl() {
    for (int b = 0; b < 255; ++b) {
      single[b] = static_cast<std::uint8_t>(
          binaryExponentBound<std::uint32_t, float, 23, 127>(b, singleMagnitudeBound));
    }
    single[255] = 5;
    for (int b = 0; b < 2047; ++b) {
      dbl[b] = static_cast<std::uint8_t>(
          binaryExponentBound<std::uint64_t, double, 52, 1023>(b, doubleMagnitudeBound));
    }
    dbl[2047] = 5;
  }
};
constexpr ExponentBounds kExponentBounds;

constexpr ExponentLimits limitsOf(const ExponentBounds& bounds) {
  ExponentLimits limits{};
  for (int b = 0; b < 256; ++b) limits.single[b] = bounds.single[b];
  for (int b = 0; b < 2048; ++b) limits.dbl[b] = bounds.dbl[b];
  return limits;
}

}  // namespace

int singleTextLengthBound(float value) { return singleBound(value); }
int doubleTextLengthBound(double value) { return doubleBound(value); }

constinit const ExponentLimits kExponentLimits = limitsOf(kExponentBounds);

}  // namespace console
