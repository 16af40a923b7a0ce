// SPDX-License-Identifier: MIT
// The character set the displays write text in and read it from, where
// it is not their own UTF-8 (a Shift JIS or EUC-JP locale): the terminal,
// the transcript and the keys of redirected input meet it through this
// interface (displays/locale_text.h has the locale's, through iconv).
// None at all (nullptr) keeps UTF-8 as it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace displays {

class Charset {
 public:
  virtual ~Charset() = default;

  // Text of the charset to UTF-8, piece by piece: a character cut at the
  // end of a piece waits for the next one.
  class Decoder {
   public:
    virtual ~Decoder() = default;
    // The UTF-8 of the characters `bytes` complete. A sequence that is no
    // character gives a byte 0xFF, which no UTF-8 reader takes for one.
    virtual std::string decode(std::string_view bytes) = 0;
    // The end of the text: a cut character is no character (0xFF).
    virtual std::string finish() = 0;
    // Forgets a cut character, as when typed-ahead keys are discarded.
    virtual void reset() = 0;
  };

  // UTF-8 to the charset. ASCII (every escape sequence among it) passes
  // as it stands.
  virtual std::string encode(std::string_view utf8) const = 0;
  virtual std::unique_ptr<Decoder> decoder() const = 0;
};

}  // namespace displays
