// SPDX-License-Identifier: MIT
#include "console/number_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "test_names.h"

namespace {

using console::EntryStatus;
using console::readNumberEntry;
using console::readTextEntry;

// Shift JIS forms used below, as bytes; adjacent literals keep a following
// character out of the hex escape.
#define FW_BLANK "\x81\x40"  // U+3000 IDEOGRAPHIC SPACE
#define FW_COMMA "\x81\x43"  // U+FF0C FULLWIDTH COMMA
#define FW_POINT "\x81\x44"  // U+FF0E FULLWIDTH FULL STOP
#define FW_PLUS "\x81\x7B"   // U+FF0B FULLWIDTH PLUS SIGN
#define FW_MINUS "\x81\x7C"  // U+FF0D FULLWIDTH HYPHEN-MINUS
#define FW_0 "\x82\x4F"      // U+FF10 FULLWIDTH DIGIT ZERO
#define FW_1 "\x82\x50"
#define FW_2 "\x82\x51"
#define FW_3 "\x82\x52"
#define FW_5 "\x82\x54"
#define FW_9 "\x82\x58"        // U+FF19 FULLWIDTH DIGIT NINE
#define FW_D "\x82\x63"        // U+FF24 FULLWIDTH LATIN CAPITAL LETTER D
#define FW_E "\x82\x64"        // U+FF25 FULLWIDTH LATIN CAPITAL LETTER E
#define FW_d "\x82\x84"        // U+FF44 FULLWIDTH LATIN SMALL LETTER D
#define FW_e "\x82\x85"        // U+FF45 FULLWIDTH LATIN SMALL LETTER E
#define HIRAGANA_A "\x82\xA0"  // U+3042 HIRAGANA LETTER A
#define HIRAGANA_I "\x82\xA2"  // U+3044 HIRAGANA LETTER I

struct NumberCase {
  std::string entry;
  EntryStatus status;
  float value;  // for kOk
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.entry << '"'; }

class ReadNumberEntry : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberEntry, Reads) {
  const NumberCase& c = GetParam();
  const console::NumberEntry e = readNumberEntry(c.entry);
  ASSERT_EQ(e.status, c.status);
  if (c.status != EntryStatus::kOk) return;
  EXPECT_EQ(e.value, c.value) << std::hexfloat << e.value;
  // A zero entry is plain 0, never -0 (there is no "-0" to show for it).
  if (c.value == 0.0f) {
    EXPECT_FALSE(std::signbit(e.value));
  }
}

// Each case is named after its entry, spelled out ("1_comma_2").
std::string entryName(const testing::TestParamInfo<NumberCase>& info) {
  return testing_support::nameOfText(info.param.entry);
}

constexpr EntryStatus kOk = EntryStatus::kOk;
constexpr EntryStatus kRefused = EntryStatus::kRefused;
constexpr EntryStatus kOverflow = EntryStatus::kOverflow;

INSTANTIATE_TEST_SUITE_P(
    Plain, ReadNumberEntry,
    ::testing::Values(NumberCase{"1", kOk, 1.0f}, NumberCase{"12", kOk, 12.0f},
                      NumberCase{"00012", kOk, 12.0f}, NumberCase{"1200", kOk, 1200.0f},
                      NumberCase{"2.5", kOk, 2.5f}, NumberCase{"0.1", kOk, 0.1f},
                      NumberCase{".5", kOk, 0.5f}, NumberCase{"5.", kOk, 5.0f},
                      NumberCase{"-3", kOk, -3.0f}, NumberCase{"+4", kOk, 4.0f},
                      NumberCase{"1E2", kOk, 100.0f}, NumberCase{"1e2", kOk, 100.0f},
                      NumberCase{"1D3", kOk, 1000.0f}, NumberCase{"2.5d-1", kOk, 0.25f},
                      NumberCase{"1.5e+2", kOk, 150.0f}, NumberCase{"-.5E1", kOk, -5.0f},
                      NumberCase{"1E38", kOk, 1e38f},
                      NumberCase{"3.4028235E38", kOk, std::numeric_limits<float>::max()}),
    entryName);

INSTANTIATE_TEST_SUITE_P(
    Blanks, ReadNumberEntry,
    ::testing::Values(NumberCase{"", kOk, 0.0f}, NumberCase{"   ", kOk, 0.0f},
                      NumberCase{FW_BLANK, kOk, 0.0f}, NumberCase{"1 2", kOk, 12.0f},
                      NumberCase{" 1 2 . 5 ", kOk, 12.5f}, NumberCase{"- 5", kOk, -5.0f},
                      NumberCase{"1 E 1", kOk, 10.0f}, NumberCase{"1E - 1", kOk, 0.1f},
                      NumberCase{"1" FW_BLANK "2", kOk, 12.0f}),
    entryName);

// A mantissa without digits is 0; an exponent letter without digits
// stands for exponent 0.
INSTANTIATE_TEST_SUITE_P(MissingDigits, ReadNumberEntry,
                         ::testing::Values(NumberCase{".", kOk, 0.0f}, NumberCase{"-", kOk, 0.0f},
                                           NumberCase{"+", kOk, 0.0f}, NumberCase{"-0", kOk, 0.0f},
                                           NumberCase{"E5", kOk, 0.0f}, NumberCase{"1e", kOk, 1.0f},
                                           NumberCase{"1e+", kOk, 1.0f},
                                           NumberCase{"2.5E-", kOk, 2.5f}),
                         entryName);

INSTANTIATE_TEST_SUITE_P(FullWidth, ReadNumberEntry,
                         ::testing::Values(NumberCase{FW_1 FW_2 FW_POINT FW_5, kOk, 12.5f},
                                           NumberCase{FW_MINUS FW_3, kOk, -3.0f},
                                           NumberCase{FW_PLUS FW_5 FW_E FW_1, kOk, 50.0f},
                                           NumberCase{FW_5 FW_d FW_MINUS FW_1, kOk, 0.5f},
                                           NumberCase{FW_2 FW_e FW_2, kOk, 200.0f},
                                           NumberCase{FW_1 FW_D FW_0, kOk, 1.0f},
                                           NumberCase{FW_9 FW_BLANK FW_0, kOk, 90.0f},
                                           NumberCase{"1" FW_POINT "25", kOk, 1.25f}),
                         entryName);

INSTANTIATE_TEST_SUITE_P(
    Refused, ReadNumberEntry,
    ::testing::Values(NumberCase{"12abc", kRefused, 0}, NumberCase{"1,2", kRefused, 0},
                      NumberCase{"1,", kRefused, 0}, NumberCase{",", kRefused, 0},
                      NumberCase{"--1", kRefused, 0}, NumberCase{"+-1", kRefused, 0},
                      NumberCase{"1-", kRefused, 0}, NumberCase{"1.2.3", kRefused, 0},
                      NumberCase{"1E2E3", kRefused, 0}, NumberCase{"1E2.5", kRefused, 0},
                      NumberCase{"1E--2", kRefused, 0}, NumberCase{"y", kRefused, 0},
                      NumberCase{"1\t", kRefused, 0}, NumberCase{"1" FW_COMMA "2", kRefused, 0},
                      NumberCase{FW_1 HIRAGANA_A, kRefused, 0},
                      NumberCase{"1\x82", kRefused, 0},  // a lead byte without its trail
                      NumberCase{"1\xB1", kRefused, 0}   // half-width katakana A
                      ),
    entryName);

INSTANTIATE_TEST_SUITE_P(
    Range, ReadNumberEntry,
    ::testing::Values(NumberCase{"1E39", kOverflow, 0}, NumberCase{"3.5E38", kOverflow, 0},
                      NumberCase{"-1E39", kOverflow, 0}, NumberCase{"3.4028236E38", kOverflow, 0},
                      NumberCase{"1E99999999999999999999999999", kOverflow, 0},
                      NumberCase{"1E-50", kOk, 0.0f}, NumberCase{"-1E-50", kOk, 0.0f},
                      NumberCase{"1E-99999999999999999999999999", kOk, 0.0f},
                      // Below the normal range the value is the nearest subnormal; below
                      // half the smallest one it is 0.
                      NumberCase{"1E-40", kOk, 0x1.16c2p-133f},
                      NumberCase{"1.5E-45", kOk, std::numeric_limits<float>::denorm_min()},
                      NumberCase{"7E-46", kOk, 0.0f}),
    entryName);

// The decimal is rounded once, to nearest with ties to even, from all its
// digits: 16777217 lies halfway between the singles 16777216 and 16777218.
INSTANTIATE_TEST_SUITE_P(
    Rounding, ReadNumberEntry,
    ::testing::Values(NumberCase{"16777217", kOk, 16777216.0f},
                      NumberCase{"16777219", kOk, 16777220.0f},
                      NumberCase{"16777217." + std::string(200, '0') + "1", kOk, 16777218.0f},
                      NumberCase{"1677721.7" + std::string(200, '0') + "1E1", kOk, 16777218.0f},
                      NumberCase{"0." + std::string(240, '0') + "1E245", kOk, 10000.0f},
                      NumberCase{std::string(240, '0') + "1E-3", kOk, 0.001f}),
    entryName);

struct TextCase {
  std::string entry;
  EntryStatus status;
  std::string value;  // for kOk
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.entry << '"'; }

std::string textEntryName(const testing::TestParamInfo<TextCase>& info) {
  return testing_support::nameOfText(info.param.entry);
}

class ReadTextEntry : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextEntry, Reads) {
  const TextCase& c = GetParam();
  const console::TextEntry e = readTextEntry(c.entry);
  ASSERT_EQ(e.status, c.status);
  if (c.status == EntryStatus::kOk) {
    EXPECT_EQ(e.value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Unquoted, ReadTextEntry,
    ::testing::Values(TextCase{"", kOk, ""}, TextCase{"   ", kOk, ""}, TextCase{"y", kOk, "y"},
                      TextCase{"  yes  ", kOk, "yes"}, TextCase{"a  b", kOk, "a  b"},
                      TextCase{"Y", kOk, "Y"},
                      // Only ASCII blanks are outer blanks.
                      TextCase{FW_BLANK "y" FW_BLANK, kOk, FW_BLANK "y" FW_BLANK},
                      TextCase{" " HIRAGANA_A HIRAGANA_I " ", kOk, HIRAGANA_A HIRAGANA_I},
                      // A double quote inside is kept as typed.
                      TextCase{"abc\"def", kOk, "abc\"def"}, TextCase{"a,b", kRefused, ""},
                      TextCase{"a,", kRefused, ""}, TextCase{",", kRefused, ""}),
    textEntryName);

INSTANTIATE_TEST_SUITE_P(
    Quoted, ReadTextEntry,
    ::testing::Values(TextCase{"\" a b \"", kOk, " a b "}, TextCase{"  \"a,b\"  ", kOk, "a,b"},
                      TextCase{"\"\"", kOk, ""}, TextCase{"\"ab\" ", kOk, "ab"},
                      // Without the closing quote the text runs to the end.
                      TextCase{"\"abc", kOk, "abc"}, TextCase{"\"abc  ", kOk, "abc  "},
                      TextCase{"\"", kOk, ""}, TextCase{"\"" HIRAGANA_A " \"", kOk, HIRAGANA_A " "},
                      TextCase{"\"ab\"c", kRefused, ""}, TextCase{"\"ab\",c", kRefused, ""},
                      TextCase{"\"ab\" \"cd\"", kRefused, ""}),
    textEntryName);

}  // namespace
