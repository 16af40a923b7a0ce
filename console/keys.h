// SPDX-License-Identifier: MIT
// Keys as the line input sees them, whatever keyboard they come from.
#pragma once

#include <cstdint>

#include "console/sjis.h"

namespace console {

enum class KeyKind : std::uint8_t {
  kChar,  // a character to enter: `ch` holds its Shift JIS bytes
  kEnter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kBreak,       // CTRL+C, character code 3
  kRefused,     // a key that cannot be entered (no Shift JIS form): a beep
  kIgnored,     // a key with no meaning for the line input
  kEndOfInput,  // redirected input has no more lines
};

struct Key {
  KeyKind kind = KeyKind::kIgnored;
  SjisChar ch{};

  static Key of(KeyKind kind) { return Key{kind, {}}; }
  static Key character(SjisChar c) { return Key{KeyKind::kChar, c}; }
  bool operator==(const Key& o) const {
    return kind == o.kind && ch.length == o.ch.length && ch.bytes[0] == o.ch.bytes[0] &&
           ch.bytes[1] == o.ch.bytes[1];
  }
};

}  // namespace console
