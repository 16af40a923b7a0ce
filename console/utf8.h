// SPDX-License-Identifier: MIT
// UTF-8 sequences read one at a time: how long the one a byte begins is,
// and the scalar value of a whole one. The console's codec, the
// terminal's frames, the locale's character sets and the window's text
// input all read UTF-8 with these.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

// Length of the UTF-8 sequence that starts with `lead`: 1 to 4; 0 for a
// byte that begins none (a continuation byte, C0, C1, F5 to FF).
constexpr int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How far a reader moves on at `lead`: the sequence it begins, or the byte
// alone where it begins none, so that a malformed text still advances.
constexpr std::size_t utf8Step(unsigned char lead) {
  const int n = utf8Length(lead);
  return n == 0 ? 1 : static_cast<std::size_t>(n);
}

// The scalar value of `s` when it is exactly one whole UTF-8 sequence, or
// -1 where it is none (empty, cut short or too long, bad continuation
// bytes, an overlong form, a surrogate, beyond U+10FFFF).
constexpr long decodeUtf8(std::string_view s) {
  if (s.empty()) return -1;
  const auto first = static_cast<unsigned char>(s[0]);
  const int n = utf8Length(first);
  if (n == 0 || n != static_cast<int>(s.size())) return -1;
  if (n == 1) return first;
  long cp = first & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  constexpr long kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace console
