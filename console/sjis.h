// SPDX-License-Identifier: MIT
// Shift JIS byte classes and the conversion to and from UTF-8.
//
// The console keeps all text as Shift JIS bytes (the grid's cells, the
// prompts, the entries), a double-byte character in two columns. Displays
// convert to UTF-8 for output; typed text is converted from UTF-8 to Shift
// JIS for the entry. The CP932 mapping is used, so 0x5C is a
// backslash and 0x7E a tilde (not the yen sign and overline of JIS X 0201).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// First byte of a double-byte character.
constexpr bool isLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Second byte of a double-byte character.
constexpr bool isTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A Shift JIS character: one byte, or a lead and a trail byte.
struct SjisChar {
  std::uint8_t bytes[2] = {0, 0};
  std::uint8_t length = 0;  // 1 or 2; 0 for no character
};

// The codec, from the tables generated at build time from the C library's
// iconv (CP932, see tools/make_sjis.cpp): the same in every build.
class SjisCodec {
 public:
  // The process-wide codec; built on first use.
  static const SjisCodec& instance();

  // UTF-8 form of a Shift JIS character; empty where the bytes are no
  // character of CP932 (a lone lead byte, an unassigned code, a control).
  std::string_view toUtf8(SjisChar c) const;

  // Shift JIS form of one Unicode scalar value given as UTF-8; length 0
  // where CP932 cannot hold it.
  SjisChar fromUtf8(std::string_view utf8Char) const;

  // Whole texts. Bytes that are no character become U+FFFD.
  std::string toUtf8(std::string_view sjis) const;
  // Characters that CP932 cannot hold are dropped; the result says so.
  std::string fromUtf8Text(std::string_view utf8, bool* lossy = nullptr) const;

 private:
  SjisCodec();
  struct Entry {
    char utf8[4];
    std::uint8_t length;
  };
  Entry single_[256];
  Entry dbcs_[0x7D][0xC0];  // [lead - 0x80][trail - 0x40]
};

}  // namespace console

namespace console {

// A program text written in UTF-8 in the source, in its Shift JIS form.
inline std::string sjis(std::string_view utf8) { return SjisCodec::instance().fromUtf8Text(utf8); }

}  // namespace console
