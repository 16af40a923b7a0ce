// SPDX-License-Identifier: MIT
#include "displays/locale_text.h"

#include <algorithm>

#include "console/sjis.h"
#include "console/utf8.h"

namespace displays {

char brailleAsAscii(unsigned dots) {
  // The upper half is dots 1, 2, 4, 5; the lower dots 3, 6, 7, 8.
  const bool upper = (dots & 0x1B) != 0;
  const bool lower = (dots & 0xE4) != 0;
  return upper && lower ? ':' : upper ? '\'' : lower ? '.' : ' ';
}

std::string LocaleCharset::encode(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = std::min(console::utf8Step(b), utf8.size() - i);
    const std::string_view c = utf8.substr(i, n);
    i += n;
    // A braille pattern: U+2800 to U+28FF, E2 A0..A3 xx.
    if (!braille_ && n == 3 && b == 0xE2 && (static_cast<unsigned char>(c[1]) & 0xFC) == 0xA0) {
      out += brailleAsAscii((static_cast<unsigned>(c[1]) & 0x03) << 6 |
                            (static_cast<unsigned>(c[2]) & 0x3F));
      continue;
    }
    if (encodeOne(c, out)) continue;
    // No form in the set: a stand-in as wide as the character (its width
    // on the console, where every character shown comes from).
    const console::SjisChar sjis = console::SjisCodec::instance().fromUtf8(c);
    out.append(sjis.length == 2 ? 2 : 1, '?');
  }
  return out;
}

}  // namespace displays
