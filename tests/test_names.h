// SPDX-License-Identifier: MIT
// Readable names for the cases of parameterised tests. GoogleTest takes
// only letters, digits and underscores in a case's name, and CTest lists
// each case by it, so the name is what a failure reads as:
// "Refused/ReadNumberEntry.Reads/1_comma_2", not ".../3".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console/sjis.h"

namespace testing_support {

namespace test_names_detail {

// A run of one character this long is counted rather than spelled: the
// long fixtures of a few hundred zeros.
constexpr std::size_t kLongRun = 20;

inline bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The word for one ASCII character that cannot stand in a name.
inline std::string wordOf(char c) {
  switch (c) {
    case ' ':
      return "blank";
    case '.':
      return "point";
    case ',':
      return "comma";
    case '-':
      return "minus";
    case '+':
      return "plus";
    case '"':
      return "quote";
    case '\t':
      return "tab";
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
      return hex;
    }
  }
}

inline void append(std::string& name, const std::string& word) {
  if (!name.empty() && name.back() != '_' && !word.empty()) name += '_';
  name += word;
}

}  // namespace test_names_detail

// A description ("NEC circled one", "CTRL+C") as a name: its letters and
// digits, every other run of characters one underscore.
inline std::string nameOfDescription(std::string_view what) {
  std::string name;
  for (const char c : what) {
    if (test_names_detail::isAlnum(c)) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

// A literal text ("1,2", "  yes  ", a Shift JIS full-width digit) spelled
// out so that every case keeps a name of its own: runs of letters and
// digits as they stand, each other character as a word ("comma",
// "blank"), a full-width form by its ASCII twin ("fw1"), any other
// Shift JIS character by its code point ("U_3042"), a byte
// that is no character by its value ("x82"), and a long run of one
// character counted ("0_times_200"). The empty text is "empty".
inline std::string nameOfText(std::string_view sjisText) {
  using test_names_detail::append;
  const console::SjisCodec& codec = console::SjisCodec::instance();
  std::string name;
  std::string word;  // the run of letters and digits so far
  auto endWord = [&] {
    append(name, word);
    word.clear();
  };
  for (std::size_t i = 0; i < sjisText.size();) {
    const char c = sjisText[i];
    std::size_t run = 1;
    while (i + run < sjisText.size() && sjisText[i + run] == c) ++run;
    if (run >= test_names_detail::kLongRun) {
      endWord();
      append(name,
             (test_names_detail::isAlnum(c) ? std::string(1, c) : test_names_detail::wordOf(c)) +
                 "_times_" + std::to_string(run));
      i += run;
      continue;
    }
    const auto b = static_cast<std::uint8_t>(c);
    if (test_names_detail::isAlnum(c)) {
      word += c;
      ++i;
      continue;
    }
    endWord();
    if (b < 0x80) {
      append(name, test_names_detail::wordOf(c));
      ++i;
      continue;
    }
    console::SjisChar ch{{b, 0}, 1};
    if (console::isLeadByte(b) && i + 1 < sjisText.size() &&
        console::isTrailByte(static_cast<std::uint8_t>(sjisText[i + 1]))) {
      ch = console::SjisChar{{b, static_cast<std::uint8_t>(sjisText[i + 1])}, 2};
    }
    const std::string_view utf8 = codec.toUtf8(ch);
    if (utf8.empty()) {
      append(name, test_names_detail::wordOf(c));
      ++i;
      continue;
    }
    // The code point of the UTF-8 form.
    char32_t cp = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() > 1) {
      cp &= 0x3F >> (utf8.size() - 1);
      for (std::size_t k = 1; k < utf8.size(); ++k) {
        cp = cp << 6 | (static_cast<unsigned char>(utf8[k]) & 0x3F);
      }
    }
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      // A full-width form by its ASCII twin: "fw1", "fwpoint".
      const char twin = static_cast<char>(cp - 0xFEE0);
      append(name, "fw" + (test_names_detail::isAlnum(twin) ? std::string(1, twin)
                                                            : test_names_detail::wordOf(twin)));
    } else if (cp == 0x3000) {
      append(name, "fwblank");
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U_%04X", static_cast<unsigned>(cp));
      append(name, hex);
    }
    i += ch.length;
  }
  endWord();
  return name.empty() ? "empty" : name;
}

}  // namespace testing_support
