// SPDX-License-Identifier: MIT
// The key decoder: byte sequences a terminal sends and the keys they give,
// fed whole and one byte at a time.
#include "displays/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using console::Key;
using console::KeyKind;
using console::SjisChar;
using displays::terminal::KeyDecoder;

Key ch(std::uint8_t b) { return Key::character(SjisChar{{b, 0}, 1}); }
Key ch(std::uint8_t lead, std::uint8_t trail) { return Key::character(SjisChar{{lead, trail}, 2}); }
Key k(KeyKind kind) { return Key::of(kind); }

std::string describe(const Key& key) {
  static const char* const names[] = {"Char",  "Enter",   "Backspace", "Delete",
                                      "Left",  "Right",   "Home",      "End",
                                      "Break", "Refused", "Ignored",   "EndOfInput"};
  std::string s = names[static_cast<int>(key.kind)];
  if (key.kind == KeyKind::kChar) {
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

std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& key : keys) s += (s.empty() ? "" : " ") + describe(key);
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;  // after a flush at the end
  int pictures = 0;       // F12 presses among them
};

std::vector<Case> cases() {
  return {
      {"ascii", "a~\\ Z", {ch('a'), ch('~'), ch('\\'), ch(' '), ch('Z')}},
      {"cr", "\r", {k(KeyKind::kEnter)}},
      {"lf", "\n", {k(KeyKind::kEnter)}},
      {"crlf is one enter", "\r\n", {k(KeyKind::kEnter)}},
      {"lfcr is two", "\n\r", {k(KeyKind::kEnter), k(KeyKind::kEnter)}},
      {"cr cr", "\r\r", {k(KeyKind::kEnter), k(KeyKind::kEnter)}},
      {"lf after cr and a key", "\ra\n", {k(KeyKind::kEnter), ch('a'), k(KeyKind::kEnter)}},
      {"del and bs", "\x7f\x08", {k(KeyKind::kBackspace), k(KeyKind::kBackspace)}},
      {"ctrl c", "\x03", {k(KeyKind::kBreak)}},
      {"ctrl z s q tab nul",
       std::string("\x1a\x13\x11\t\0", 5),
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored),
        k(KeyKind::kIgnored)}},
      {"right left", "\x1b[C\x1b[D", {k(KeyKind::kRight), k(KeyKind::kLeft)}},
      {"up down ignored", "\x1b[A\x1b[B", {k(KeyKind::kIgnored), k(KeyKind::kIgnored)}},
      {"ss3 arrows",
       "\x1bOC\x1bOD\x1bOA",
       {k(KeyKind::kRight), k(KeyKind::kLeft), k(KeyKind::kIgnored)}},
      {"home end csi", "\x1b[H\x1b[F", {k(KeyKind::kHome), k(KeyKind::kEnd)}},
      {"home end ss3", "\x1bOH\x1bOF", {k(KeyKind::kHome), k(KeyKind::kEnd)}},
      {"home end tilde",
       "\x1b[1~\x1b[7~\x1b[4~\x1b[8~",
       {k(KeyKind::kHome), k(KeyKind::kHome), k(KeyKind::kEnd), k(KeyKind::kEnd)}},
      {"delete", "\x1b[3~", {k(KeyKind::kDelete)}},
      {"modifiers",
       "\x1b[1;5C\x1b[1;2D\x1b[3;5~\x1b[1;3H",
       {k(KeyKind::kRight), k(KeyKind::kLeft), k(KeyKind::kDelete), k(KeyKind::kHome)}},
      {"other tilde keys",
       "\x1b[2~\x1b[5~\x1b[6~\x1b[15~\x1b[200~",
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored),
        k(KeyKind::kIgnored)}},
      {"function keys ss3", "\x1bOP\x1bOQ", {k(KeyKind::kIgnored), k(KeyKind::kIgnored)}},
      // F12, plain and with Shift, Ctrl or Alt (xterm's modifier parameter);
      // F11 and F10 beside it are nothing.
      {"f12", "\x1b[24~\x1b[24;2~\x1b[24;5~\x1b[24;3~", {}, 4},
      {"f11 f10 f20",
       "\x1b[23~\x1b[21~\x1b[34~",
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored), k(KeyKind::kIgnored)}},
      {"f12 among characters", "a\x1b[24~b", {ch('a'), ch('b')}, 1},
      {"private f12 is no f12", "\x1b[?24~", {k(KeyKind::kIgnored)}},
      // A mouse report is ignored; the device attributes are a reply, no key.
      {"private csi swallowed", "\x1b[<0;10;5M\x1b[?1;2c", {k(KeyKind::kIgnored)}},
      {"intermediate swallowed", "\x1b[1 q", {k(KeyKind::kIgnored)}},
      // X10 mouse reports: ESC [ M and three bytes, each 32 plus a value, so
      // they may be letters, controls or bytes past 0x7F.
      {"x10 mouse report", "\x1b[M !!n", {k(KeyKind::kIgnored), ch('n')}},
      {"x10 mouse report far right",
       "\x1b[M#\xff\x80\x1b[M\x03\x1b\r",
       {k(KeyKind::kIgnored), k(KeyKind::kIgnored)}},
      {"x10 mouse report cut at flush", "\x1b[M ", {k(KeyKind::kIgnored)}},
      {"csi with parameters and M is no report",
       "\x1b[2Mab",
       {k(KeyKind::kIgnored), ch('a'), ch('b')}},
      {"long parameter", "\x1b[99999999999999999999~", {k(KeyKind::kIgnored)}},
      {"alt key",
       "\x1b"
       "a"
       "b",
       {k(KeyKind::kIgnored), ch('b')}},
      {"lone esc then key needs flush", "\x1b", {k(KeyKind::kIgnored)}},
      {"esc esc sequence", "\x1b\x1b[C", {k(KeyKind::kIgnored), k(KeyKind::kRight)}},
      {"esc then cr", "\x1b\r", {k(KeyKind::kIgnored), k(KeyKind::kEnter)}},
      {"csi cut by ctrl c", "\x1b[1\x03", {k(KeyKind::kIgnored), k(KeyKind::kBreak)}},
      {"cut csi at flush", "\x1b[1;5", {k(KeyKind::kIgnored)}},
      // 運 is 0x89 0x5E, ベ 0x83 0x78, half-width ｱ 0xB1, ─ 0x84 0x9F.
      {"kanji", "\xe9\x81\x8b", {ch(0x89, 0x5E)}},
      {"katakana", "\xe3\x83\x99", {ch(0x83, 0x78)}},
      {"halfwidth katakana", "\xef\xbd\xb1", {ch(0xB1)}},
      {"box drawing", "\xe2\x94\x80", {ch(0x84, 0x9F)}},
      {"outside cp932", "\xf0\x9f\x98\x80\xc3\xa9", {k(KeyKind::kRefused), k(KeyKind::kRefused)}},
      {"c1 control refused", "\xc2\x85", {k(KeyKind::kRefused)}},
      {"stray continuation",
       "\x80"
       "a",
       {k(KeyKind::kRefused), ch('a')}},
      {"overlong",
       "\xc0\xaf\xe0\x80\xaf",
       {k(KeyKind::kRefused), k(KeyKind::kRefused), k(KeyKind::kRefused), k(KeyKind::kRefused),
        k(KeyKind::kRefused)}},
      {"surrogate",
       "\xed\xa0\x80",
       {k(KeyKind::kRefused), k(KeyKind::kRefused), k(KeyKind::kRefused)}},
      {"cut utf8 then ascii",
       "\xe9\x81"
       "a",
       {k(KeyKind::kRefused), ch('a')}},
      {"cut utf8 then esc seq", "\xe9\x1b[D", {k(KeyKind::kRefused), k(KeyKind::kLeft)}},
      {"cut utf8 at flush", "\xe9\x81", {k(KeyKind::kRefused)}},
      {"bad bytes", "\xff\xfe", {k(KeyKind::kRefused), k(KeyKind::kRefused)}},
  };
}

TEST(KeyDecoder, TableFedWhole) {
  for (const Case& c : cases()) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(c.bytes, keys);
    decoder.flush(keys);
    EXPECT_EQ(describe(c.keys), describe(keys)) << c.name;
    EXPECT_EQ(c.pictures, decoder.takePictureRequests()) << c.name;
    EXPECT_FALSE(decoder.pending()) << c.name;
  }
}

TEST(KeyDecoder, TableFedOneByteAtATime) {
  for (const Case& c : cases()) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (char b : c.bytes) decoder.feed(static_cast<std::uint8_t>(b), keys);
    decoder.flush(keys);
    EXPECT_EQ(describe(c.keys), describe(keys)) << c.name;
    EXPECT_EQ(c.pictures, decoder.takePictureRequests()) << c.name;
  }
}

// The terminal's answers among typed keys: taken out whole, fed at once
// or byte by byte, and never a key; what only looks like one is keys.
TEST(KeyDecoder, RepliesAreTakenOutOfTheKeys) {
  using displays::terminal::TerminalReply;
  using Kind = TerminalReply::Kind;
  struct ReplyCase {
    const char* name;
    std::string bytes;
    std::string keys;  // described, after a flush
    std::vector<TerminalReply> replies;
  };
  const ReplyCase cases[] = {
      {"kitty ok, then xterm's attributes with sixel",
       "\x1b_Gi=31;OK\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c",
       "",
       {{Kind::kGraphics, {}, "i=31;OK"},
        {Kind::kDeviceAttributes, {63, 1, 2, 4, 6, 9, 15, 16, 22, 28}, ""}}},
      {"a graphics error among keys",
       "a\x1b_Gi=31;EINVAL:bad\x1b\\b",
       "Char(61) Char(62)",
       {{Kind::kGraphics, {}, "i=31;EINVAL:bad"}}},
      {"cell and text area sizes",
       "\x1b[6;17;9t\x1b[4;425;720t",
       "",
       {{Kind::kWindowReport, {6, 17, 9}, ""}, {Kind::kWindowReport, {4, 425, 720}, ""}}},
      {"a reply between the keys of a typed answer",
       "1\x1b[?1;2c\r",
       "Char(31) Enter",
       {{Kind::kDeviceAttributes, {1, 2}, ""}}},
      {"alt and underscore is a key, not a reply", "\x1b_a", "Ignored Char(61)", {}},
      {"a graphics answer cut by a key sequence", "\x1b_Gi=31\x1b[C", "Ignored Right", {}},
      // Two keys at most for the byte after the ESC that cuts it.
      {"a graphics answer cut by an ESC and a stray byte",
       "\x1b_Gi\x1b\xab",
       "Ignored Refused",
       {}},
      {"a graphics answer cut by Alt and a key", "\x1b_Gi\x1bx", "Ignored", {}},
      {"a graphics answer cut at the flush", "\x1b_Gi=3", "Ignored", {}},
      {"t with two numbers is no report", "\x1b[8;25t", "Ignored", {}},
      {"a report of another kind is no reply", "\x1b[3;1;1t", "Ignored", {}},
      {"c without the question mark is no reply", "\x1b[1;2c", "Ignored", {}},
      // What a terminal says is bounded whatever it sends: five digits a
      // number, 64 numbers an answer.
      {"a number stops growing at five digits",
       "\x1b[6;1234567;99999999t",
       "",
       {{Kind::kWindowReport, {6, 12345, 99999}, ""}}},
      {"an answer of more numbers than any has",
       "\x1b[?" +
           [] {
             std::string list;
             for (int i = 0; i < 100; ++i) list += "1;";
             return list + "2c";
           }(),
       "",
       {{Kind::kDeviceAttributes,
         [] {
           std::vector<int> numbers(64, 1);
           numbers.back() = 11111;  // the rest's digits, five at most
           return numbers;
         }(),
         ""}}},
  };
  for (const ReplyCase& c : cases) {
    for (bool byteByByte : {false, true}) {
      KeyDecoder decoder;
      std::vector<Key> keys;
      if (byteByByte) {
        for (char b : c.bytes) decoder.feed(static_cast<std::uint8_t>(b), keys);
      } else {
        decoder.feed(c.bytes, keys);
      }
      decoder.flush(keys);
      EXPECT_EQ(c.keys, describe(keys)) << c.name;
      EXPECT_EQ(c.replies, decoder.takeReplies()) << c.name;
      EXPECT_FALSE(decoder.hasReplies()) << c.name;
    }
  }
}

// A graphics answer with no end does not swallow the keys after it for
// ever: past the longest answer there is, bytes are keys again.
TEST(KeyDecoder, AnEndlessGraphicsAnswerGivesUp) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("\x1b_G" + std::string(5000, 'x'), keys);
  EXPECT_FALSE(decoder.hasReplies());
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(KeyKind::kIgnored, keys.front().kind);
  EXPECT_EQ(KeyKind::kChar, keys.back().kind);
}

TEST(KeyDecoder, PendingOnlyInsideASequence) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed('a', keys);
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0x1B, keys);
  EXPECT_TRUE(decoder.pending());  // a lone ESC so far: the reader waits
  decoder.feed('[', keys);
  decoder.feed('1', keys);
  EXPECT_TRUE(decoder.pending());
  decoder.feed('~', keys);
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0xE9, keys);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ("Char(61) Home", describe(keys));
}

// Whether what is pending can still become an answer: while one is owed,
// the reader waits for its tail (a slow line) instead of flushing it.
TEST(KeyDecoder, MayBeAReplyWhileTheSequenceCanStillBecomeOne) {
  const struct {
    const char* name;
    std::string bytes;
    bool reply;
  } cases[] = {
      {"nothing pending", "a", false},
      {"ESC alone", "\x1b", true},
      {"ESC _", "\x1b_", true},
      {"a graphics answer begun", "\x1b_Gi=31;O", true},
      {"its ESC", "\x1b_Gi=31;OK\x1b", true},
      {"ESC [", "\x1b[", true},
      {"the device attributes begun", "\x1b[?62;4", true},
      {"a size report begun", "\x1b[6;16", true},
      {"an SGR mouse report", "\x1b[<0;1", false},
      {"an intermediate byte", "\x1b[1 ", false},
      {"SS3", "\x1bO", false},
      {"an X10 mouse report", "\x1b[M ", false},
      {"a UTF-8 character begun", "\xe3\x81", false},
      {"a whole answer", "\x1b[?62;4c", false},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(c.bytes, keys);
    EXPECT_EQ(c.reply, decoder.mayBeReply()) << c.name;
  }
}

TEST(KeyDecoder, FlushWithNothingPendingGivesNothing) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("ab", keys);
  decoder.flush(keys);
  EXPECT_EQ("Char(61) Char(62)", describe(keys));
}

TEST(KeyDecoder, ResetDropsAHalfSequenceAndThePendingLf) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("\x1b[1", keys);
  decoder.reset();
  decoder.feed("C", keys);  // no longer the end of CSI 1 C
  EXPECT_EQ("Char(43)", describe(keys));

  keys.clear();
  decoder.feed("\r", keys);
  decoder.reset();
  decoder.feed("\n", keys);  // a new Enter, not the LF of the earlier CR
  EXPECT_EQ("Enter Enter", describe(keys));
}

}  // namespace
