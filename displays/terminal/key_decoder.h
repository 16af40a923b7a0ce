// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for typed keys into keys.
//
// A pure state machine: bytes in, keys out, no I/O and no clock. F12 is
// the display's own key (a picture of the screen): it is counted, and the
// line input never sees it. The terminal's answers to the display's
// questions (graphics support, the cell size) come in among the keys: they
// are taken out as replies and give no key at all. A lone ESC
// cannot be told from the start of an escape sequence by its bytes alone,
// so the reader calls flush() once no byte has come for a short while
// (about 50 ms) and pending() says a sequence is still open; while an
// answer is owed and mayBeReply() says the open sequence can be one, it
// waits longer, so that an answer cut by a slow line is still an answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace displays::terminal {

using console::Key;
using console::KeyKind;

// An answer of the terminal to a question the display asked.
struct TerminalReply {
  enum class Kind : std::uint8_t {
    kGraphics,          // ESC _ G ... ESC \ : a kitty graphics answer; `text` after the G
    kDeviceAttributes,  // ESC [ ? Ps ; ... c : the primary device attributes
    kWindowReport,      // ESC [ Ps ; Ps ; Ps t : a size report (4: text area, 6: cell, in pixels)
  };
  Kind kind = Kind::kDeviceAttributes;
  std::vector<int> numbers;  // the parameters, in order
  std::string text;
  bool operator==(const TerminalReply&) const = default;
};

class KeyDecoder {
 public:
  // Decodes one byte and appends the keys it completes: none (the byte
  // continues a sequence), one, or two (a broken sequence is refused or
  // ignored, and the byte that broke it is a key of its own).
  void feed(std::uint8_t byte, std::vector<Key>& keys);
  void feed(std::string_view bytes, std::vector<Key>& keys);

  // An escape sequence or a UTF-8 character has begun and is not complete.
  bool pending() const { return state_ != State::kGround; }
  // What is pending can still become a reply: ESC alone, ESC _ and a
  // graphics answer begun, ESC [ ? and what follows, ESC [ and nothing
  // but digits and separators.
  bool mayBeReply() const;

  // Ends what is pending: a lone ESC or a cut escape sequence is kIgnored,
  // a cut UTF-8 character kRefused.
  void flush(std::vector<Key>& keys);

  // Forgets everything pending, as when the typed-ahead keys are discarded.
  void reset() { *this = KeyDecoder{}; }

  // The replies decoded since the last call, in order.
  std::vector<TerminalReply> takeReplies() {
    std::vector<TerminalReply> out;
    out.swap(replies_);
    return out;
  }
  bool hasReplies() const { return !replies_.empty(); }

  // The F12 presses decoded since the last call.
  int takePictureRequests() {
    const int n = picturesAsked_;
    picturesAsked_ = 0;
    return n;
  }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,     // after ESC
    kCsi,        // after ESC [
    kSs3,        // after ESC O
    kUtf8,       // inside a multi-byte UTF-8 character
    kMouse,      // inside an X10 mouse report: ESC [ M and three bytes of any value
    kApcStart,   // after ESC _ : a graphics answer when a G follows
    kApc,        // inside ESC _ G ... up to ESC \ (the string terminator)
    kApcEscape,  // an ESC inside it: the terminator when a backslash follows
  };

  void ground(std::uint8_t byte, std::vector<Key>& keys);
  void escape(std::uint8_t byte, std::vector<Key>& keys);
  void csi(std::uint8_t byte, std::vector<Key>& keys);
  void ss3(std::uint8_t byte, std::vector<Key>& keys);
  void utf8(std::uint8_t byte, std::vector<Key>& keys);
  void mouse(std::vector<Key>& keys);
  void apc(std::uint8_t byte, std::vector<Key>& keys);
  // Ends a CSI sequence whose final byte is `final`: true when it was a
  // reply (noted), false when it is for keys.
  bool csiReply(std::uint8_t final);
  Key csiKey(std::uint8_t final) const;
  Key utf8Key() const;

  State state_ = State::kGround;
  // The last byte was a CR: an LF right after it belongs to the same Enter.
  bool afterCr_ = false;

  // The escape sequence read so far.
  int firstParameter_ = 0;  // value of the first CSI parameter, 0 if none
  bool firstParameterDone_ = false;
  bool unusualSequence_ = false;  // a private marker or an intermediate byte: no key of ours
  bool csiEmpty_ = true;          // nothing yet between ESC [ and the final byte
  bool csiPrivate_ = false;       // the sequence began with '?'
  std::vector<int> csiNumbers_;   // every parameter, for a reply
  std::string apcText_;           // a graphics answer read so far
  std::vector<TerminalReply> replies_;
  int mouseBytesLeft_ = 0;  // of the three bytes of an X10 mouse report
  int picturesAsked_ = 0;   // F12 presses not yet taken

  // The UTF-8 character read so far.
  char utf8_[4] = {};
  int utf8Length_ = 0;    // bytes held
  int utf8Expected_ = 0;  // bytes the first one announced
  // The range the second byte must lie in; it excludes overlong forms and
  // surrogates, which are no characters.
  std::uint8_t secondLow_ = 0x80;
  std::uint8_t secondHigh_ = 0xBF;
};

}  // namespace displays::terminal
