// SPDX-License-Identifier: MIT
// The keys of a console's key events (displays/terminal/console_keys.h):
// events as the Windows console and wine's console deliver them, and the
// keys the terminal display's decoder gives for them.
#include "displays/terminal/console_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using console::Key;
using console::KeyKind;
using console::SjisChar;
using displays::terminal::ConsoleKeyEvent;
using displays::terminal::ConsoleKeyReader;

// Virtual-key codes, as winuser.h numbers them.
constexpr std::uint16_t kVkBack = 0x08;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkMenu = 0x12;
constexpr std::uint16_t kVkCapital = 0x14;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkEnd = 0x23;
constexpr std::uint16_t kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkDelete = 0x2E;
constexpr std::uint16_t kVkC = 0x43;
constexpr std::uint16_t kVkF11 = 0x7A;
constexpr std::uint16_t kVkF12 = 0x7B;
constexpr std::uint16_t kVkLeftShift = 0xA0;
constexpr std::uint32_t kLeftCtrlPressed = 0x0008;

ConsoleKeyEvent down(std::uint16_t vk, char16_t unit = 0, std::uint16_t repeat = 1) {
  return ConsoleKeyEvent{true, vk, unit, 0, repeat};
}
ConsoleKeyEvent up(std::uint16_t vk, char16_t unit = 0) {
  return ConsoleKeyEvent{false, vk, unit, 0, 1};
}
// A key pressed and released, as a console reports every key.
std::vector<ConsoleKeyEvent> press(std::uint16_t vk, char16_t unit = 0) {
  return {down(vk, unit), up(vk, unit)};
}

Key ch(std::uint8_t b) { return Key::character(SjisChar{{b, 0}, 1}); }
Key ch(std::uint8_t lead, std::uint8_t trail) { return Key::character(SjisChar{{lead, trail}, 2}); }
Key k(KeyKind kind) { return Key::of(kind); }

std::string describe(const std::vector<Key>& keys) {
  static const char* const names[] = {"Char",  "Enter",   "Backspace", "Delete",
                                      "Left",  "Right",   "Home",      "End",
                                      "Break", "Refused", "Ignored",   "EndOfInput"};
  std::string s;
  for (const Key& key : keys) {
    if (!s.empty()) s += ' ';
    s += names[static_cast<int>(key.kind)];
    if (key.kind != KeyKind::kChar) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%02X", key.ch.bytes[0]);
    s += buf;
    if (key.ch.length == 2) {
      std::snprintf(buf, sizeof buf, " %02X", key.ch.bytes[1]);
      s += buf;
    }
    s += ')';
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<ConsoleKeyEvent> events;
  std::vector<Key> keys;
  int pictures = 0;  // F12 presses among them
};

std::vector<ConsoleKeyEvent> join(std::initializer_list<std::vector<ConsoleKeyEvent>> parts) {
  std::vector<ConsoleKeyEvent> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Case> cases() {
  const ConsoleKeyEvent shiftDown = down(kVkShift);
  return {
      {"letter pressed and released", press('A', u'a'), {ch('a')}},
      {"a release alone types nothing", {up('A', u'a')}, {}},
      // Wine's console gives characters it has no key for with code 0.
      {"character without a key code", press(0, u'\u3042'), {ch(0x82, 0xA0)}},
      {"character past the Shift JIS set", press(0, u'\u00e9'), {k(KeyKind::kRefused)}},
      {"shifted letter", join({{shiftDown}, press('A', u'A'), {up(kVkShift)}}), {ch('A')}},
      {"arrows home end delete",
       join({press(kVkLeft), press(kVkRight), press(kVkHome), press(kVkEnd), press(kVkDelete)}),
       {k(KeyKind::kLeft), k(KeyKind::kRight), k(KeyKind::kHome), k(KeyKind::kEnd),
        k(KeyKind::kDelete)}},
      {"backspace and enter with their characters",
       join({press(kVkBack, u'\b'), press(kVkReturn, u'\r')}),
       {k(KeyKind::kBackspace), k(KeyKind::kEnter)}},
      {"backspace and enter by their codes alone",
       join({press(kVkBack), press(kVkReturn)}),
       {k(KeyKind::kBackspace), k(KeyKind::kEnter)}},
      {"ctrl c is break",
       {down(kVkControl), ConsoleKeyEvent{true, kVkC, u'\x03', kLeftCtrlPressed, 1},
        ConsoleKeyEvent{false, kVkC, u'\x03', kLeftCtrlPressed, 1}, up(kVkControl)},
       {k(KeyKind::kBreak)}},
      // Windows gives ESC its character, wine none; the keys after it are
      // keys of their own, never the rest of an escape sequence.
      {"escape with and without its character, then keys",
       join({press(kVkEscape, u'\x1b'), press(kVkEscape), press(0, u'['), press('C', u'C')}),
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored), ch('['), ch('C')}},
      {"f12 asks for a picture and is no key",
       join({press(kVkF12), press('B', u'b')}),
       {ch('b')},
       1},
      {"f12 held down", {down(kVkF12, 0, 3)}, {}, 3},
      {"modifiers alone give nothing",
       {down(kVkShift), down(kVkControl), down(kVkMenu), down(kVkCapital), down(kVkLeftShift)},
       {}},
      {"keys of no meaning",
       join({press(kVkUp), press(kVkInsert), press(kVkF11), press(0)}),
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored)}},
      {"a key held down repeats", {down('X', u'x', 3)}, {ch('x'), ch('x'), ch('x')}},
      {"a character composed with alt comes with alt's release",
       {down(kVkMenu), up(kVkMenu, u'A')},
       {ch('A')}},
      {"surrogate pair is one character",
       {down(0, u'\xd83d'), down(0, u'\xde00')},
       {k(KeyKind::kRefused)}},
      {"pair around a modifier",
       {down(0, u'\xd83d'), shiftDown, down(0, u'\xde00')},
       {k(KeyKind::kRefused)}},
      {"high half without its low half",
       join({{down(0, u'\xd83d')}, press('A', u'a')}),
       {k(KeyKind::kRefused), ch('a')}},
      {"two high halves",
       {down(0, u'\xd83d'), down(0, u'\xd83d'), down(0, u'\xde00')},
       {k(KeyKind::kRefused), k(KeyKind::kRefused)}},
      {"low half alone",
       join({{down(0, u'\xde00')}, press('A', u'a')}),
       {k(KeyKind::kRefused), ch('a')}},
      // A pasted line ending in CR LF is one Enter, as from a terminal.
      {"pasted crlf",
       {down(kVkReturn, u'\r'), down(0, u'\n'), down('A', u'a')},
       {k(KeyKind::kEnter), ch('a')}},
  };
}

TEST(ConsoleKeys, EventsGiveTheDecodersKeys) {
  for (const Case& c : cases()) {
    ConsoleKeyReader reader;
    std::vector<Key> keys;
    for (const ConsoleKeyEvent& e : c.events) reader.take(e, keys);
    EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    EXPECT_EQ(reader.takePictureRequests(), c.pictures) << c.name;
  }
}

TEST(ConsoleKeys, SurrogatePairBecomesOneUtf8Character) {
  ConsoleKeyReader reader;
  EXPECT_EQ(reader.bytesOf(down(0, u'\xd83d')), "");
  EXPECT_EQ(reader.bytesOf(down(0, u'\xde00')), "\xF0\x9F\x98\x80");
  // U+10FFFF, the last character there is.
  EXPECT_EQ(reader.bytesOf(down(0, u'\xdbff')), "");
  EXPECT_EQ(reader.bytesOf(down(0, u'\xdfff')), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(reader.bytesOf(down(0, u'\u3042')), "\xE3\x81\x82");
}

TEST(ConsoleKeys, ResetForgetsAHalfPair) {
  ConsoleKeyReader reader;
  std::vector<Key> keys;
  reader.take(down(0, u'\xd83d'), keys);
  reader.reset();
  reader.take(down('A', u'a'), keys);
  EXPECT_EQ(describe(keys), describe({ch('a')}));
}

}  // namespace
