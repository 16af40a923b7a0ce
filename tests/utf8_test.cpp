// SPDX-License-Identifier: MIT
#include "console/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, TheLeadByteTellsTheLengthAndAByteThatLeadsNoneStepsAlone) {
  struct Case {
    unsigned char lead;
    int length;  // 0: it begins no sequence
    const char* what;
  };
  const Case cases[] = {
      {0x00, 1, "ASCII"},
      {0x7F, 1, "ASCII"},
      {0x80, 0, "a continuation byte"},
      {0xBF, 0, "a continuation byte"},
      {0xC0, 0, "only ever overlong"},
      {0xC1, 0, "only ever overlong"},
      {0xC2, 2, "the first lead of two"},
      {0xDF, 2, "the last lead of two"},
      {0xE0, 3, "the first lead of three"},
      {0xEF, 3, "the last lead of three"},
      {0xF0, 4, "the first lead of four"},
      {0xF4, 4, "the last lead of four"},
      {0xF5, 0, "beyond U+10FFFF"},
      {0xFF, 0, "beyond U+10FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lead) + ": " + c.what);
    EXPECT_EQ(console::utf8Length(c.lead), c.length);
    EXPECT_EQ(console::utf8Step(c.lead), c.length == 0 ? 1u : static_cast<std::size_t>(c.length));
  }
}

TEST(Utf8, DecodesOneWholeSequenceAndRefusesAnythingElse) {
  struct Case {
    std::string bytes;
    long value;  // -1: refused
  };
  const Case cases[] = {
      {"A", 0x41},
      {"\xC2\xA5", 0xA5},        // yen sign
      {"\xE3\x81\x82", 0x3042},  // hiragana a
      {"\xEF\xBD\xB1", 0xFF71},  // half-width katakana a
      {"\xE2\xA0\x80", 0x2800},  // the empty braille pattern
      {"\xF0\x9F\x98\x80", 0x1F600},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
      {"", -1},
      {"AB", -1},                // two sequences
      {"\xE3\x81", -1},          // cut short
      {"\xC2\xA5\x41", -1},      // one too many
      {"\x80", -1},              // a continuation byte alone
      {"\xE3\x41\x82", -1},      // a bad continuation byte
      {"\xC0\x80", -1},          // overlong NUL
      {"\xE0\x80\xAF", -1},      // overlong '/'
      {"\xF0\x80\x80\xAF", -1},  // overlong '/'
      {"\xED\xA0\x80", -1},      // a surrogate
      {"\xF4\x90\x80\x80", -1},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(console::decodeUtf8(c.bytes), c.value);
  }
}

}  // namespace
