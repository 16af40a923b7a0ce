// SPDX-License-Identifier: MIT
#include "console/number_entry.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "console/float_evaluation.h"
#include "console/sjis.h"

namespace console {

namespace {

// One character of an entry as the ASCII character it stands for: ASCII
// as typed, the full-width forms a number may be typed in as their ASCII
// twins, and 0 for any other character (which no number contains).
struct EntryChar {
  char ascii = 0;
  std::size_t length = 1;  // bytes taken from the entry
};

// The full-width characters of CP932 that stand for ASCII ones in a number
// entry; second byte after the lead byte 0x81 or 0x82.
char fullWidthAscii(std::uint8_t lead, std::uint8_t trail) {
  if (lead == 0x81) {
    switch (trail) {
      case 0x40:
        return ' ';  // U+3000 IDEOGRAPHIC SPACE (the full-width blank)
      case 0x43:
        return ',';  // U+FF0C FULLWIDTH COMMA
      case 0x44:
        return '.';  // U+FF0E FULLWIDTH FULL STOP
      case 0x46:
        return ':';  // U+FF1A FULLWIDTH COLON
      case 0x7B:
        return '+';  // U+FF0B FULLWIDTH PLUS SIGN
      case 0x7C:
        return '-';  // U+FF0D FULLWIDTH HYPHEN-MINUS (JIS X 0208 minus sign)
      default:
        return 0;
    }
  }
  if (lead == 0x82) {
    if (trail >= 0x4F && trail <= 0x58) {  // U+FF10..U+FF19 FULLWIDTH DIGIT ZERO..NINE
      return static_cast<char>('0' + (trail - 0x4F));
    }
    switch (trail) {
      case 0x63:
        return 'D';  // U+FF24 FULLWIDTH LATIN CAPITAL LETTER D
      case 0x64:
        return 'E';  // U+FF25 FULLWIDTH LATIN CAPITAL LETTER E
      case 0x84:
        return 'd';  // U+FF44 FULLWIDTH LATIN SMALL LETTER D
      case 0x85:
        return 'e';  // U+FF45 FULLWIDTH LATIN SMALL LETTER E
      default:
        return 0;
    }
  }
  return 0;
}

EntryChar entryCharAt(std::string_view sjis, std::size_t i) {
  const auto b = static_cast<std::uint8_t>(sjis[i]);
  EntryChar c;
  if (b < 0x80) {
    c.ascii = static_cast<char>(b);
    return c;
  }
  if (isLeadByte(b) && i + 1 < sjis.size() && isTrailByte(static_cast<std::uint8_t>(sjis[i + 1]))) {
    c.length = 2;
    c.ascii = fullWidthAscii(b, static_cast<std::uint8_t>(sjis[i + 1]));
  }
  // Anything else (half-width katakana, a lead byte without its trail) is
  // one byte that is no part of a number.
  return c;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Saturating bound for decimal powers: far beyond the range of a single
// for any mantissa, and no risk of overflowing the sums below.
constexpr std::int64_t kPowerLimit = 1'000'000'000'000LL;

std::int64_t clampPower(std::int64_t p) {
  return p > kPowerLimit ? kPowerLimit : (p < -kPowerLimit ? -kPowerLimit : p);
}

// 0.D x 10^T, D the significant digits and T the power, rounded to the
// nearest single; T within -45..39.
NumberEntry roundToSingle(const std::string& significant, std::int64_t power, bool negative) {
  std::string text;
  text.reserve(significant.size() + 8);
  text += "0.";
  text += significant;
  char powerText[8] = {'e'};
  const std::to_chars_result written =
      std::to_chars(powerText + 1, powerText + sizeof powerText, static_cast<int>(power));
  text.append(powerText, written.ptr);

  // The C library's strtof rounds correctly (glibc and the browser build's
  // musl alike); the text is plain ASCII, read in the "C" locale the
  // program never leaves. Beyond the largest single it gives an infinity,
  // below half the smallest subnormal a zero.
  const float value = std::strtof(text.c_str(), nullptr);
  if (std::isinf(value)) return {EntryStatus::kOverflow, 0.0f};
  if (value == 0.0f) return {EntryStatus::kOk, 0.0f};
  return {EntryStatus::kOk, negative ? -value : value};
}

}  // namespace

NumberEntry readNumberEntry(std::string_view sjis) {
  // The entry is read as: [sign] digits [. digits] [E|D [sign] digits],
  // blanks anywhere ignored. The mantissa is kept as its significant digits
  // D and the power T with value 0.D x 10^T, so neither leading zeros nor a
  // long exponent can overflow anything, and the rounding to a single is
  // done once, by strtof, on the exact decimal.
  enum class Part { kSign, kWhole, kFraction, kExponentSign, kExponent };
  Part part = Part::kSign;
  bool negative = false;
  std::string significant;
  std::int64_t pointPower = 0;  // T before the exponent
  bool exponentNegative = false;
  std::int64_t exponent = 0;

  for (std::size_t i = 0; i < sjis.size();) {
    const EntryChar ec = entryCharAt(sjis, i);
    i += ec.length;
    const char c = ec.ascii;
    if (c == ' ') continue;
    const bool exponentLetter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    switch (part) {
      case Part::kSign:
        part = Part::kWhole;
        if (c == '+' || c == '-') {
          negative = c == '-';
          continue;
        }
        [[fallthrough]];
      case Part::kWhole:
        if (isDigit(c)) {
          if (c != '0' || !significant.empty()) significant.push_back(c);
          if (!significant.empty()) ++pointPower;
          continue;
        }
        if (c == '.') {
          part = Part::kFraction;
          continue;
        }
        if (exponentLetter) {
          part = Part::kExponentSign;
          continue;
        }
        return {EntryStatus::kRefused, 0.0f};
      case Part::kFraction:
        if (isDigit(c)) {
          if (c == '0' && significant.empty()) {
            --pointPower;
          } else {
            significant.push_back(c);
          }
          continue;
        }
        if (exponentLetter) {
          part = Part::kExponentSign;
          continue;
        }
        return {EntryStatus::kRefused, 0.0f};
      case Part::kExponentSign:
        part = Part::kExponent;
        if (c == '+' || c == '-') {
          exponentNegative = c == '-';
          continue;
        }
        [[fallthrough]];
      case Part::kExponent:
        if (isDigit(c)) {
          exponent = clampPower(exponent * 10 + (c - '0'));
          continue;
        }
        return {EntryStatus::kRefused, 0.0f};
    }
  }
  // An exponent letter without digits ("1E", "1E+") stands for exponent 0;
  // a mantissa without digits (".", "-", "E5") is 0.
  while (!significant.empty() && significant.back() == '0') significant.pop_back();
  if (significant.empty()) return {EntryStatus::kOk, 0.0f};  // no "-0": a zero entry is 0

  const std::int64_t power = clampPower(pointPower + (exponentNegative ? -exponent : exponent));
  // 0.D x 10^T lies in [10^(T-1), 10^T): from T = 40 on it is above the
  // largest single (3.4E+38); up to T = -46 below half the smallest
  // subnormal (1.4E-45), so it rounds to 0, as underflow does.
  if (power > 39) return {EntryStatus::kOverflow, 0.0f};
  if (power < -45) return {EntryStatus::kOk, 0.0f};

  return roundToSingle(significant, power, negative);
}

TextEntry readTextEntry(std::string_view sjis) {
  // Blanks, double quotes and commas (0x20, 0x22, 0x2C) lie below every
  // trail byte (0x40 and up), so a byte-wise search cannot find one inside
  // a double-byte character.
  std::size_t begin = 0;
  while (begin < sjis.size() && sjis[begin] == ' ') ++begin;
  std::size_t end = sjis.size();
  while (end > begin && sjis[end - 1] == ' ') --end;
  const std::string_view entry = sjis.substr(begin, end - begin);

  if (!entry.empty() && entry.front() == '"') {
    const std::size_t close = entry.find('"', 1);
    if (close == std::string_view::npos) {
      // No closing quote: the text runs to the end of the entry as typed,
      // blanks behind it included.
      return {EntryStatus::kOk, std::string(sjis.substr(begin + 1))};
    }
    // Only blanks may follow the closing quote, and the outer ones are
    // already gone.
    if (close + 1 != entry.size()) return {EntryStatus::kRefused, {}};
    return {EntryStatus::kOk, std::string(entry.substr(1, close - 1))};
  }
  // Unquoted, a comma ends the item and leaves the rest over. A double
  // quote inside the text (abc"def) is kept as typed: it only opens a
  // quoted text at the start.
  if (entry.find(',') != std::string_view::npos) return {EntryStatus::kRefused, {}};
  return {EntryStatus::kOk, std::string(entry)};
}

}  // namespace console
