// SPDX-License-Identifier: MIT
#include "console/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "test_names.h"

namespace {

using console::isLeadByte;
using console::isTrailByte;
using console::SjisChar;
using console::SjisCodec;

// The C library's iconv, which the tables were generated from at build
// time: the codec must answer for every code exactly as it does.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole input as one conversion; empty when iconv refuses it.
  std::string convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(in);
    char* inPtr = buffer.data();
    std::size_t inLeft = buffer.size();
    char out[16];
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return {};
    }
    return std::string(out, sizeof out - outLeft);
  }

 private:
  iconv_t cd_;
};

std::string utf8Of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string bytesOf(SjisChar c) {
  return std::string(reinterpret_cast<const char*>(c.bytes), c.length);
}

std::string hex(std::string_view s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

TEST(SjisCodec, DecodesEveryCodeAsIconvDoes) {
  Iconv toUtf8("UTF-8", "CP932");
  ASSERT_TRUE(toUtf8.ok());
  const SjisCodec& codec = SjisCodec::instance();
  int characters = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // Controls and lead bytes are no characters of the text layer.
    const bool character = b >= 0x20 && b != 0x7F && !isLeadByte(byte);
    const std::string expected =
        character ? toUtf8.convert(std::string(1, static_cast<char>(b))) : "";
    EXPECT_EQ(codec.toUtf8(SjisChar{{byte, 0}, 1}), expected) << "byte " << hex(std::string(1, b));
    characters += !expected.empty();
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const SjisChar c{{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)}, 2};
      const bool pair = isLeadByte(c.bytes[0]) && isTrailByte(c.bytes[1]);
      const std::string expected = pair ? toUtf8.convert(bytesOf(c)) : "";
      ASSERT_EQ(codec.toUtf8(c), expected) << "code " << hex(bytesOf(c));
      characters += !expected.empty();
    }
  }
  // 158 one-byte characters, 7 724 double-byte ones and the 1 880 codes
  // of the user-defined area: a table cut short would show here.
  EXPECT_EQ(characters, 158 + 7724 + 1880);
}

TEST(SjisCodec, EncodesEveryScalarAsIconvDoes) {
  Iconv fromUtf8("CP932", "UTF-8");
  ASSERT_TRUE(fromUtf8.ok());
  const SjisCodec& codec = SjisCodec::instance();
  int encoded = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = utf8Of(cp);
    std::string expected = fromUtf8.convert(utf8);
    // Only what reads back as a character can be typed: no controls, no
    // lone lead byte.
    if (!expected.empty()) {
      const SjisChar c{{static_cast<std::uint8_t>(expected[0]),
                        static_cast<std::uint8_t>(expected.size() > 1 ? expected[1] : 0)},
                       static_cast<std::uint8_t>(expected.size())};
      if (expected.size() > 2 || codec.toUtf8(c).empty()) expected.clear();
    }
    const std::string got = bytesOf(codec.fromUtf8(utf8));
    ASSERT_EQ(got, expected) << "U+" << std::hex << cp;
    encoded += !got.empty();
  }
  // Not vacuous: the codes that several share (NEC's and IBM's
  // duplicates) encode once, the others all do.
  EXPECT_GT(encoded, 158 + 7724);
}

struct CodecCase {
  const char* what;
  std::string_view utf8;
  std::string_view sjis;  // empty: no form
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.what; }

class SjisCodecCases : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SjisCodecCases, Converts) {
  const CodecCase& c = GetParam();
  const SjisCodec& codec = SjisCodec::instance();
  EXPECT_EQ(hex(bytesOf(codec.fromUtf8(c.utf8))), hex(c.sjis));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisCodecCases,
    ::testing::Values(CodecCase{"hiragana", "あ", "\x82\xA0"},
                      CodecCase{"ideographic space", "\u3000", "\x81\x40"},
                      CodecCase{"full-width digit", "０", "\x82\x4F"},
                      CodecCase{"half-width katakana", "ｱ", "\xB1"},
                      CodecCase{"NEC circled one", "①", "\x87\x40"},
                      CodecCase{"user-defined area", "\uE000", "\xF0\x40"},
                      CodecCase{"yen sign as CP932 maps it", "¥", "\x5C"},
                      CodecCase{"backslash", "\\", "\x5C"}, CodecCase{"tilde", "~", "\x7E"},
                      CodecCase{"outside CP932", "😀", ""}, CodecCase{"accented", "é", ""},
                      CodecCase{"control", "\t", ""}, CodecCase{"delete", "\x7F", ""},
                      CodecCase{"overlong slash", "\xC0\xAF", ""},
                      CodecCase{"overlong three bytes", "\xE0\x80\xAF", ""},
                      CodecCase{"surrogate", "\xED\xA0\x80", ""},
                      CodecCase{"bad continuation", "\xE3\x41\x82", ""},
                      CodecCase{"two characters", "ab", ""}),
    [](const auto& info) { return testing_support::nameOfDescription(info.param.what); });

TEST(SjisCodec, TextsRoundTrip) {
  const SjisCodec& codec = SjisCodec::instance();
  const std::string text =
      "運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。 Stop by How minites 1~10 ";
  bool lossy = true;
  const std::string sjis = codec.fromUtf8Text(text, &lossy);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(codec.toUtf8(sjis), text);
  // A character CP932 cannot hold is dropped and said so; bytes that are
  // no character read back as U+FFFD.
  EXPECT_EQ(codec.fromUtf8Text("a😀b", &lossy), "ab");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(codec.toUtf8(std::string_view("a\x82", 2)), "a\xEF\xBF\xBD");
}

}  // namespace
