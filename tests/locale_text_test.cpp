// SPDX-License-Identifier: MIT
// Text in the locale's character set: what the displays write (their
// UTF-8 and ASCII escape sequences) in Shift JIS or EUC-JP, braille as
// ASCII dots where the set has none, characters it lacks as stand-ins as
// wide as they are; and typed or piped text of the set back to UTF-8,
// piece by piece, trail bytes in the ASCII range and all.
#include "displays/locale_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using displays::LocaleCharset;

std::unique_ptr<LocaleCharset> charset(const char* name) {
  std::unique_ptr<LocaleCharset> set = LocaleCharset::named(name);
  EXPECT_TRUE(set) << "iconv has no " << name;
  return set;
}

TEST(LocaleCharset, EncodesTheDisplaysTextInTheSet) {
  struct Case {
    const char* set;
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      // The text of the console, and a full-width digit.
      {"SHIFT_JIS", "実行します", "\x8E\xC0\x8D\x73\x82\xB5\x82\xDC\x82\xB7"},
      {"SHIFT_JIS", "１", "\x82\x50"},
      {"EUC-JP", "１", "\xA3\xB1"},
      {"EUC-JP", "ｱ", "\x8E\xB1"},  // half-width katakana: two bytes, one column
      // ASCII passes as it stands, escape sequences, backslash and tilde
      // among it.
      {"SHIFT_JIS", "\x1b[?2026h\x1b[1;19H\\~ (y/n)? \a", "\x1b[?2026h\x1b[1;19H\\~ (y/n)? \a"},
      // Braille the set lacks: a dot by the lit half (U+2801 upper left,
      // U+2840 lower left, U+28FF all, U+2800 none).
      {"SHIFT_JIS", "\u2801\u2840\u28FF\u2800\u2824", "'.: ."},
      {"EUC-JP", "\u2809", "'"},
      // A character the set lacks: '?' in each column it takes.
      {"SHIFT_JIS", "①a", "??a"},
      {"ISO-8859-1", "運ｱé", "???\xE9"},
  };
  for (const Case& c : cases) {
    const auto set = charset(c.set);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->encode(c.utf8), c.expected) << c.set << ": " << c.utf8;
  }
}

TEST(LocaleCharset, KnowsWhetherTheSetHasBraille) {
  EXPECT_FALSE(charset("SHIFT_JIS")->hasBraille());
  EXPECT_FALSE(charset("EUC-JP")->hasBraille());
  const auto gb = charset("GB18030");
  ASSERT_TRUE(gb);
  EXPECT_TRUE(gb->hasBraille());
  EXPECT_EQ(gb->encode("\u2801"), "\x81\x37\xD5\x35");  // braille kept where the set has it
  EXPECT_FALSE(LocaleCharset::named("NO-SUCH-SET"));
}

// Decodes `pieces` one after the other, then the end.
std::string decoded(const LocaleCharset& set, const std::vector<std::string>& pieces) {
  const auto decoder = set.decoder();
  std::string out;
  for (const std::string& piece : pieces) out += decoder->decode(piece);
  return out + decoder->finish();
}

TEST(LocaleCharset, DecodesTypedTextPieceByPiece) {
  const auto sjis = charset("SHIFT_JIS");
  const auto euc = charset("EUC-JP");
  ASSERT_TRUE(sjis && euc);
  struct Case {
    const char* what;
    const LocaleCharset& set;
    std::vector<std::string> pieces;
    std::string utf8;
  };
  const Case cases[] = {
      {"a full-width digit", *sjis, {"\x82\x50"}, "１"},
      {"cut between lead and trail", *sjis, {"1\x82", "\x50\r"}, "1１\r"},
      // ソ ends in 0x5C: a trail byte, no backslash.
      {"a trail byte in the ASCII range", *sjis, {"\x83\x5C"}, "ソ"},
      // F12 ends in 0x7E, which the set would read as an overline.
      {"an escape sequence", *sjis, {"\x1b[24~\x1b[D"}, "\x1b[24~\x1b[D"},
      {"a lead byte without its trail", *sjis, {"\x82 x"}, "\xFF x"},
      {"cut by the end", *sjis, {"a\x82"}, "a\xFF"},
      {"three bytes, cut twice", *euc, {"\x8F", "\xB0", "\xA1!"}, "丂!"},
      {"EUC-JP two bytes", *euc, {"\xA3\xB1\xA4\xA2"}, "１あ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(c.set, c.pieces), c.utf8) << c.what;
  }
  // reset() forgets a cut character.
  const auto decoder = sjis->decoder();
  EXPECT_EQ(decoder->decode("\x82"), "");
  decoder->reset();
  EXPECT_EQ(decoder->decode("\x50"), "P");
}

}  // namespace
