// SPDX-License-Identifier: MIT
#include "displays/web/page_keys.h"

#include <string_view>

#include "console/sjis.h"

namespace displays::web {

using console::SjisChar;
using console::SjisCodec;

namespace {

int utf8SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

void appendTextKeys(std::string_view text, std::vector<Key>& keys) {
  const SjisCodec& codec = SjisCodec::instance();
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' || b == '\n') {
      keys.push_back(Key::of(KeyKind::kEnter));
      i += (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else if (b == 0x03) {
      keys.push_back(Key::of(KeyKind::kBreak));
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      keys.push_back(Key::of(KeyKind::kIgnored));
      ++i;
    } else if (b < 0x80) {
      keys.push_back(Key::character(SjisChar{{b, 0}, 1}));
      ++i;
    } else {
      const std::size_t n = static_cast<std::size_t>(utf8SequenceLength(b));
      bool valid = n > 0 && i + n <= text.size();
      for (std::size_t k = 1; valid && k < n; ++k) {
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      }
      if (!valid) {
        // Bytes that are no UTF-8 cost one byte each, so that what follows
        // them is still read.
        keys.push_back(Key::of(KeyKind::kRefused));
        ++i;
        continue;
      }
      const SjisChar c = codec.fromUtf8(text.substr(i, n));
      keys.push_back(c.length ? Key::character(c) : Key::of(KeyKind::kRefused));
      i += n;
    }
  }
}

}  // namespace

std::vector<Key> keysOfPageEvent(const PageEvent& event) {
  std::vector<Key> keys;
  switch (event.kind) {
    case PageEventKind::kText:
      appendTextKeys(event.text, keys);
      break;
    case PageEventKind::kEnter:
      keys.push_back(Key::of(KeyKind::kEnter));
      break;
    case PageEventKind::kBackspace:
      keys.push_back(Key::of(KeyKind::kBackspace));
      break;
    case PageEventKind::kDelete:
      keys.push_back(Key::of(KeyKind::kDelete));
      break;
    case PageEventKind::kLeft:
      keys.push_back(Key::of(KeyKind::kLeft));
      break;
    case PageEventKind::kRight:
      keys.push_back(Key::of(KeyKind::kRight));
      break;
    case PageEventKind::kHome:
      keys.push_back(Key::of(KeyKind::kHome));
      break;
    case PageEventKind::kEnd:
      keys.push_back(Key::of(KeyKind::kEnd));
      break;
    case PageEventKind::kBreak:
      keys.push_back(Key::of(KeyKind::kBreak));
      break;
    case PageEventKind::kOtherKey:
      keys.push_back(Key::of(KeyKind::kIgnored));
      break;
  }
  return keys;
}

}  // namespace displays::web
