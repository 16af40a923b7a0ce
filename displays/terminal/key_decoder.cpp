// SPDX-License-Identifier: MIT
#include "displays/terminal/key_decoder.h"

namespace displays::terminal {

using console::Key;
using console::KeyKind;
using console::SjisChar;
using console::SjisCodec;

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// First parameters of "CSI n ~" keys, as xterm and the VT220 number them.
constexpr int kTildeHome = 1;
constexpr int kTildeDelete = 3;
constexpr int kTildeEnd = 4;
constexpr int kTildeHomeRxvt = 7;  // rxvt's Home and End
constexpr int kTildeEndRxvt = 8;
// F12: the same in xterm, VTE, rxvt, kitty, tmux, screen and the Linux console.
constexpr int kTildeF12 = 24;

// A parameter past this is no key anyone sends; stop growing it.
constexpr int kParameterLimit = 10000;

// An X10 mouse report is ESC [ M and three bytes (button, column, row,
// each 32 plus the value, so any byte at all for a far column). Nothing
// turns the mouse on, but a program before this one may have left it on.
constexpr std::uint8_t kMouseFinal = 'M';
constexpr int kMouseReportBytes = 3;

// A graphics answer longer than this is no answer to our questions.
constexpr std::size_t kReplyLimit = 4096;
// The report numbers of "CSI Ps ; height ; width t" the display asks for.
constexpr int kTextAreaReport = 4;
constexpr int kCellReport = 6;
constexpr int kCharacterReport = 8;

bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool isParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c), keys);
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::kGround:
      ground(byte, keys);
      break;
    case State::kEscape:
      escape(byte, keys);
      break;
    case State::kCsi:
      csi(byte, keys);
      break;
    case State::kSs3:
      ss3(byte, keys);
      break;
    case State::kUtf8:
      utf8(byte, keys);
      break;
    case State::kMouse:
      (void)byte;  // the report's values mean nothing to an entry
      mouse(keys);
      break;
    case State::kApcStart:
    case State::kApc:
    case State::kApcEscape:
      apc(byte, keys);
      break;
  }
}

bool KeyDecoder::mayBeReply() const {
  switch (state_) {
    case State::kEscape:
    case State::kApcStart:
    case State::kApc:
    case State::kApcEscape:
      return true;
    case State::kCsi:
      // '?' first marks the device attributes; any other marker or an
      // intermediate byte is no reply of ours.
      return csiPrivate_ || !unusualSequence_;
    case State::kGround:
    case State::kSs3:
    case State::kUtf8:
    case State::kMouse:
      return false;
  }
  return false;
}

void KeyDecoder::flush(std::vector<Key>& keys) {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
    case State::kCsi:
    case State::kSs3:
    case State::kMouse:
    case State::kApcStart:
    case State::kApc:
    case State::kApcEscape:
      keys.push_back(Key::of(KeyKind::kIgnored));
      break;
    case State::kUtf8:
      keys.push_back(Key::of(KeyKind::kRefused));
      break;
  }
  state_ = State::kGround;
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<Key>& keys) {
  const bool lfOfCrLf = afterCr_ && byte == '\n';
  afterCr_ = byte == '\r';
  if (lfOfCrLf) return;

  if (byte >= 0x20 && byte <= 0x7E) {
    // ASCII is its own Shift JIS form (CP932: 0x5C is the backslash).
    keys.push_back(Key::character(SjisChar{{byte, 0}, 1}));
    return;
  }
  switch (byte) {
    case '\r':
    case '\n':
      keys.push_back(Key::of(KeyKind::kEnter));
      return;
    case 0x7F:
    case 0x08:
      keys.push_back(Key::of(KeyKind::kBackspace));
      return;
    case 0x03:
      keys.push_back(Key::of(KeyKind::kBreak));
      return;
    case kEsc:
      state_ = State::kEscape;
      return;
    default:
      break;
  }
  if (byte < 0x20) {
    // Other controls (CTRL+Z, TAB, CTRL+S ...) mean nothing to an entry.
    keys.push_back(Key::of(KeyKind::kIgnored));
    return;
  }
  // The first byte of a UTF-8 character, with the range its second byte
  // must lie in.
  utf8_[0] = static_cast<char>(byte);
  utf8Length_ = 1;
  secondLow_ = 0x80;
  secondHigh_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Expected_ = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Expected_ = 3;
    if (byte == 0xE0) secondLow_ = 0xA0;   // overlong below U+0800
    if (byte == 0xED) secondHigh_ = 0x9F;  // surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Expected_ = 4;
    if (byte == 0xF0) secondLow_ = 0x90;   // overlong below U+10000
    if (byte == 0xF4) secondHigh_ = 0x8F;  // past U+10FFFF
  } else {
    // A continuation byte without its start, or a byte UTF-8 never uses.
    keys.push_back(Key::of(KeyKind::kRefused));
    return;
  }
  state_ = State::kUtf8;
}

void KeyDecoder::escape(std::uint8_t byte, std::vector<Key>& keys) {
  firstParameter_ = 0;
  firstParameterDone_ = false;
  unusualSequence_ = false;
  csiEmpty_ = true;
  csiPrivate_ = false;
  csiNumbers_.clear();
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == '_') {
    state_ = State::kApcStart;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte >= 0x20 && byte <= 0x7E) {
    // ESC and a printable byte: the key with Alt (or Meta) held. No entry
    // takes it.
    state_ = State::kGround;
    keys.push_back(Key::of(KeyKind::kIgnored));
  } else {
    // The ESC stood alone (ESC ESC, ESC and a control, ESC and UTF-8): it
    // is ignored and the byte starts afresh.
    state_ = State::kGround;
    keys.push_back(Key::of(KeyKind::kIgnored));
    ground(byte, keys);
  }
}

void KeyDecoder::csi(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == kMouseFinal && csiEmpty_) {
    state_ = State::kMouse;
    mouseBytesLeft_ = kMouseReportBytes;
    return;
  }
  const bool first = csiEmpty_;
  csiEmpty_ = false;
  if (isParameterByte(byte)) {
    if (byte >= '0' && byte <= '9') {
      if (!firstParameterDone_ && firstParameter_ < kParameterLimit) {
        firstParameter_ = firstParameter_ * 10 + (byte - '0');
      }
      if (csiNumbers_.empty()) csiNumbers_.push_back(0);
      int& n = csiNumbers_.back();
      if (n < kParameterLimit) n = n * 10 + (byte - '0');
    } else if (byte == ';' || byte == ':') {
      firstParameterDone_ = true;
      if (csiNumbers_.empty()) csiNumbers_.push_back(0);
      // A reply has a handful of numbers; a longer list is no reply.
      if (csiNumbers_.size() < 64) csiNumbers_.push_back(0);
    } else {
      if (byte == '?' && first) csiPrivate_ = true;
      // '<', '=', '>', '?': private sequences (mouse reports, replies).
      unusualSequence_ = true;
    }
    return;
  }
  if (isIntermediateByte(byte)) {
    unusualSequence_ = true;
    return;
  }
  state_ = State::kGround;
  if (isFinalByte(byte)) {
    if (csiReply(byte)) return;
    if (unusualSequence_) {
      keys.push_back(Key::of(KeyKind::kIgnored));
    } else if (byte == '~' && firstParameter_ == kTildeF12) {
      // F12 is the display's own key: it gives the line input nothing.
      ++picturesAsked_;
    } else {
      keys.push_back(csiKey(byte));
    }
    return;
  }
  // A control or a non-ASCII byte cannot be part of a sequence: the cut
  // sequence is ignored and the byte counts on its own.
  keys.push_back(Key::of(KeyKind::kIgnored));
  ground(byte, keys);
}

bool KeyDecoder::csiReply(std::uint8_t final) {
  // No key ends in 'c' after '?', nor in 't' with three numbers: these are
  // the answers to the display's questions.
  if (final == 'c' && csiPrivate_) {
    replies_.push_back({TerminalReply::Kind::kDeviceAttributes, csiNumbers_, {}});
    return true;
  }
  if (final == 't' && !unusualSequence_ && csiNumbers_.size() == 3 &&
      (csiNumbers_[0] == kTextAreaReport || csiNumbers_[0] == kCellReport ||
       csiNumbers_[0] == kCharacterReport)) {
    replies_.push_back({TerminalReply::Kind::kWindowReport, csiNumbers_, {}});
    return true;
  }
  return false;
}

Key KeyDecoder::csiKey(std::uint8_t final) const {
  // Modifiers come as a second parameter (CSI 1;5C is CTRL+Right); the key
  // is the same with or without them.
  switch (final) {
    case 'C':
      return Key::of(KeyKind::kRight);
    case 'D':
      return Key::of(KeyKind::kLeft);
    case 'H':
      return Key::of(KeyKind::kHome);
    case 'F':
      return Key::of(KeyKind::kEnd);
    case '~':
      switch (firstParameter_) {
        case kTildeHome:
        case kTildeHomeRxvt:
          return Key::of(KeyKind::kHome);
        case kTildeEnd:
        case kTildeEndRxvt:
          return Key::of(KeyKind::kEnd);
        case kTildeDelete:
          return Key::of(KeyKind::kDelete);
        default:
          return Key::of(KeyKind::kIgnored);
      }
    default:
      // Up and Down (A, B) have no use in a one-line entry; function keys,
      // focus reports and the rest neither.
      return Key::of(KeyKind::kIgnored);
  }
}

void KeyDecoder::ss3(std::uint8_t byte, std::vector<Key>& keys) {
  if (isParameterByte(byte)) return;  // some terminals put modifiers here
  state_ = State::kGround;
  if (isFinalByte(byte)) {
    switch (byte) {
      case 'C':
        keys.push_back(Key::of(KeyKind::kRight));
        return;
      case 'D':
        keys.push_back(Key::of(KeyKind::kLeft));
        return;
      case 'H':
        keys.push_back(Key::of(KeyKind::kHome));
        return;
      case 'F':
        keys.push_back(Key::of(KeyKind::kEnd));
        return;
      default:
        keys.push_back(Key::of(KeyKind::kIgnored));
        return;
    }
  }
  keys.push_back(Key::of(KeyKind::kIgnored));
  ground(byte, keys);
}

void KeyDecoder::utf8(std::uint8_t byte, std::vector<Key>& keys) {
  const std::uint8_t low = utf8Length_ == 1 ? secondLow_ : 0x80;
  const std::uint8_t high = utf8Length_ == 1 ? secondHigh_ : 0xBF;
  if (byte < low || byte > high) {
    // Broken UTF-8: what came so far is refused, the byte starts afresh.
    state_ = State::kGround;
    keys.push_back(Key::of(KeyKind::kRefused));
    ground(byte, keys);
    return;
  }
  utf8_[utf8Length_++] = static_cast<char>(byte);
  if (utf8Length_ < utf8Expected_) return;
  state_ = State::kGround;
  keys.push_back(utf8Key());
}

void KeyDecoder::mouse(std::vector<Key>& keys) {
  if (--mouseBytesLeft_ > 0) return;
  state_ = State::kGround;
  keys.push_back(Key::of(KeyKind::kIgnored));
}

void KeyDecoder::apc(std::uint8_t byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::kApcStart:
      if (byte == 'G') {
        apcText_.clear();
        state_ = State::kApc;
        return;
      }
      // ESC _ and anything else: Alt with the underscore, then a key.
      state_ = State::kGround;
      keys.push_back(Key::of(KeyKind::kIgnored));
      ground(byte, keys);
      return;
    case State::kApc:
      if (byte == kEsc) {
        state_ = State::kApcEscape;
      } else if (apcText_.size() < kReplyLimit) {
        apcText_.push_back(static_cast<char>(byte));
      } else {
        // Far too long for an answer: given up, and what follows is keys.
        state_ = State::kGround;
        keys.push_back(Key::of(KeyKind::kIgnored));
      }
      return;
    default:  // kApcEscape
      if (byte == '\\') {
        state_ = State::kGround;
        replies_.push_back({TerminalReply::Kind::kGraphics, {}, apcText_});
        return;
      }
      // Cut: dropped, and the ESC starts afresh. When it starts a
      // sequence, the cut answer is a key of its own; when it starts
      // nothing (ESC and a printable byte or a control), the one ignored
      // key of the lone ESC stands for both, so that a byte still gives
      // two keys at most.
      state_ = State::kEscape;
      if (byte == '[' || byte == '_' || byte == 'O') keys.push_back(Key::of(KeyKind::kIgnored));
      escape(byte, keys);
      return;
  }
}

Key KeyDecoder::utf8Key() const {
  const auto first = static_cast<std::uint8_t>(utf8_[0]);
  const auto second = static_cast<std::uint8_t>(utf8_[1]);
  // U+0080 to U+009F are C1 controls, not characters one can enter.
  if (first == 0xC2 && second < 0xA0) return Key::of(KeyKind::kRefused);
  const SjisChar c = SjisCodec::instance().fromUtf8(
      std::string_view(utf8_, static_cast<std::size_t>(utf8Length_)));
  if (c.length == 0) return Key::of(KeyKind::kRefused);
  // Whatever the table says, a control byte is never entered as a character.
  if (c.length == 1 && (c.bytes[0] < 0x20 || c.bytes[0] == 0x7F)) return Key::of(KeyKind::kRefused);
  return Key::character(c);
}

}  // namespace displays::terminal
