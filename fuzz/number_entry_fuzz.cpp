// SPDX-License-Identifier: MIT
// The number entry against an independent reading of the same text: the
// full-width forms read through the CP932 codec as Unicode, the grammar as
// a regular expression, the value by std::from_chars on the plain ASCII
// form. Any difference in status or in the bits of the value aborts.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>

#include "console/number_entry.h"
#include "console/sjis.h"

namespace {

using console::EntryStatus;

// Code point of one UTF-8 character (the codec's output is well formed).
char32_t codePoint(std::string_view u) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(u[i]));
  };
  if (u.size() == 1) return b(0);
  if (u.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (u.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// A byte no number holds.
constexpr char kOther = '\x01';

// The entry as ASCII, blanks left out: full-width ASCII (U+FF01 to
// U+FF5E) as its ASCII twin, the ideographic space as a blank, anything
// else that is not ASCII as kOther.
std::string plainForm(std::string_view sjis) {
  const console::SjisCodec& codec = console::SjisCodec::instance();
  std::string out;
  for (std::size_t i = 0; i < sjis.size();) {
    const auto b = static_cast<std::uint8_t>(sjis[i]);
    char c = kOther;
    std::size_t length = 1;
    if (b < 0x80) {
      c = static_cast<char>(b);
    } else if (console::isLeadByte(b) && i + 1 < sjis.size() &&
               console::isTrailByte(static_cast<std::uint8_t>(sjis[i + 1]))) {
      length = 2;
      const std::string_view u =
          codec.toUtf8(console::SjisChar{{b, static_cast<std::uint8_t>(sjis[i + 1])}, 2});
      if (!u.empty()) {
        const char32_t cp = codePoint(u);
        if (cp == 0x3000) c = ' ';
        if (cp >= 0xFF01 && cp <= 0xFF5E) c = static_cast<char>(cp - 0xFEE0);
      }
    }
    i += length;
    if (c != ' ') out += c;
  }
  return out;
}

struct Expected {
  EntryStatus status;
  float value;
};

Expected expectedReading(std::string_view sjis) {
  static const std::regex grammar(R"(([+-]?)([0-9]*)(?:\.([0-9]*))?(?:[EeDd]([+-]?)([0-9]*))?)");
  const std::string plain = plainForm(sjis);
  std::smatch m;
  if (!std::regex_match(plain, m, grammar)) return {EntryStatus::kRefused, 0.0f};
  const bool negative = m[1].str() == "-";
  const std::string whole = m[2].str();
  const std::string fraction = m[3].str();
  const std::string exponentSign = m[4].str();
  const std::string exponentDigits = m[5].str();

  std::string mantissa = whole.empty() ? "0" : whole;
  if (!fraction.empty()) mantissa += "." + fraction;
  std::string text = mantissa + "e" + (exponentSign == "-" ? "-" : "") +
                     (exponentDigits.empty() ? "0" : exponentDigits);
  float value = 0.0f;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ptr != text.data() + text.size() && r.ec == std::errc()) {
    std::fprintf(stderr, "oracle: from_chars stopped early in %s\n", text.c_str());
    std::abort();
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Which way: the place of the first significant digit and the
    // exponent decide, and only values far from 1 are ever out of range.
    long long place = 0;
    const std::size_t firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string::npos) {
      place = static_cast<long long>(whole.size() - firstWhole) - 1;
    } else {
      place = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
    }
    long long exponent = 0;
    for (char c : exponentDigits) exponent = std::min(1'000'000'000LL, exponent * 10 + (c - '0'));
    if (exponentSign == "-") exponent = -exponent;
    if (place + exponent > 0) return {EntryStatus::kOverflow, 0.0f};
    return {EntryStatus::kOk, 0.0f};
  }
  if (value == 0.0f) return {EntryStatus::kOk, 0.0f};  // never a negative zero
  return {EntryStatus::kOk, negative ? -value : value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const console::NumberEntry got = console::readNumberEntry(text);
  const Expected want = expectedReading(text);
  std::uint32_t gotBits;
  std::uint32_t wantBits;
  std::memcpy(&gotBits, &got.value, sizeof gotBits);
  std::memcpy(&wantBits, &want.value, sizeof wantBits);
  if (got.status != want.status || gotBits != wantBits) {
    std::fprintf(stderr,
                 "entry \"%.*s\": status %d value %.9g (0x%08x), expected %d %.9g (0x%08x)\n",
                 static_cast<int>(size), text.data(), static_cast<int>(got.status),
                 static_cast<double>(got.value), gotBits, static_cast<int>(want.status),
                 static_cast<double>(want.value), wantBits);
    std::abort();
  }
  return 0;
}
