// SPDX-License-Identifier: MIT
#include "displays/terminal/console_keys.h"

#include <string_view>

namespace displays::terminal {

namespace {

// The virtual-key codes of the keys that matter here (winuser.h's values).
enum VirtualKey : std::uint16_t {
  kBack = 0x08,
  kTab = 0x09,
  kReturn = 0x0D,
  kShift = 0x10,
  kControl = 0x11,
  kMenu = 0x12,  // Alt
  kPause = 0x13,
  kCapital = 0x14,
  kEscape = 0x1B,
  kEnd = 0x23,
  kHome = 0x24,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kDelete = 0x2E,
  kLeftWindows = 0x5B,
  kRightWindows = 0x5C,
  kF12 = 0x7B,
  kNumLock = 0x90,
  kScrollLock = 0x91,
  kLeftShift = 0xA0,  // the sided modifiers, 0xA0 to 0xA5
  kRightMenu = 0xA5,
};

// A refused character: a byte UTF-8 never uses, which the decoder refuses.
constexpr std::string_view kRefusedByte = "\xff";
// A key that means nothing to an entry: an ESC and a printable byte (the
// key with Alt held, to the decoder).
constexpr std::string_view kNothingKey = "\x1b~";

bool onlyModifies(std::uint16_t vk) {
  return vk == kShift || vk == kControl || vk == kMenu || vk == kCapital || vk == kNumLock ||
         vk == kScrollLock || vk == kLeftWindows || vk == kRightWindows ||
         (vk >= kLeftShift && vk <= kRightMenu);
}

// What a terminal sends for a key that types no character.
std::string_view sequenceOf(std::uint16_t vk) {
  switch (vk) {
    case kLeft:
      return "\x1b[D";
    case kRight:
      return "\x1b[C";
    case kUp:
      return "\x1b[A";
    case kDown:
      return "\x1b[B";
    case kHome:
      return "\x1b[H";
    case kEnd:
      return "\x1b[F";
    case kDelete:
      return "\x1b[3~";
    case kF12:
      return "\x1b[24~";
    case kReturn:
      return "\r";
    case kBack:
      return "\x7f";
    case kTab:
      return "\t";
    default:
      return kNothingKey;
  }
}

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string ConsoleKeyReader::bytesOf(const ConsoleKeyEvent& event) {
  // A release types nothing, but Alt's release delivers the character
  // composed with Alt and the numeric keypad.
  const bool composed = !event.keyDown && event.virtualKey == kMenu && event.unit != 0;
  if (!event.keyDown && !composed) return {};
  std::string one;
  if (event.unit == 0) {
    if (onlyModifies(event.virtualKey)) return {};
    // ESC alone (a console sends it with or without its character) is a
    // key of no meaning; so are the keys unknown here (Insert, Page Up,
    // F1 ...), and those the console knows no code for (0).
    if (event.virtualKey != kEscape) one = sequenceOf(event.virtualKey);
    if (one.empty()) one = kNothingKey;
  } else if (isHighSurrogate(event.unit)) {
    // A high half after a high half: the first had no second.
    const bool orphan = highSurrogate_ != 0;
    highSurrogate_ = event.unit;
    return orphan ? std::string(kRefusedByte) : std::string();
  } else if (isLowSurrogate(event.unit)) {
    if (highSurrogate_ == 0) {
      one = kRefusedByte;
    } else {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) +
                         (static_cast<char32_t>(event.unit) - 0xDC00);
      appendUtf8(c, one);
    }
    // The pair is one character: it repeats as a whole.
    highSurrogate_ = 0;
  } else if (event.unit == kEscape) {
    one = kNothingKey;  // ESC alone: no escape sequence follows in an event
  } else {
    appendUtf8(event.unit, one);
  }
  std::string bytes;
  if (highSurrogate_ != 0) {
    // The high half was followed by something else: it cannot be entered.
    bytes += kRefusedByte;
    highSurrogate_ = 0;
  }
  for (int i = 0; i < (event.repeat == 0 ? 1 : event.repeat); ++i) bytes += one;
  return bytes;
}

void ConsoleKeyReader::take(const ConsoleKeyEvent& event, std::vector<Key>& keys) {
  decoder_.feed(bytesOf(event), keys);
  // Each event is whole: nothing of it is left pending in the decoder.
  decoder_.flush(keys);
}

void ConsoleKeyReader::reset() {
  decoder_.reset();
  highSurrogate_ = 0;
}

}  // namespace displays::terminal
