// SPDX-License-Identifier: MIT
// The character set of the user's locale, through the C library's iconv
// (locale_text_posix.cpp; Windows has no iconv, and the displays there
// write UTF-8: locale_text_windows.cpp):
// what the terminal, the transcript and redirected input are written and
// read in. The C and POSIX locales and every UTF-8 locale have none here:
// the displays keep their UTF-8 as it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/charset.h"

namespace displays {

class LocaleCharset final : public Charset {
 public:
  // The character set of the locale the environment names (LC_ALL,
  // LC_CTYPE, LANG), or nullptr where that is UTF-8, C or POSIX, no
  // locale the system has, or a set iconv cannot convert.
  static std::unique_ptr<LocaleCharset> fromEnvironment();
  // A character set by its iconv name ("SHIFT_JIS", "EUC-JP"), or nullptr
  // when iconv has none of that name.
  static std::unique_ptr<LocaleCharset> named(const std::string& name);

  ~LocaleCharset() override;
  LocaleCharset(const LocaleCharset&) = delete;
  LocaleCharset& operator=(const LocaleCharset&) = delete;

  const std::string& name() const { return name_; }
  // Whether the set holds the braille patterns the plane is drawn in.
  bool hasBraille() const { return braille_; }

  // ASCII passes as it stands; a braille pattern the set lacks becomes a
  // plain ASCII dot (' for a lit upper half, . for a lit lower half, :
  // for both); any other character the set lacks becomes '?' in each
  // column it takes.
  std::string encode(std::string_view utf8) const override;
  std::unique_ptr<Decoder> decoder() const override;

 private:
  // `toSet`: iconv's converter from UTF-8 to the set.
  LocaleCharset(std::string name, void* toSet);
  // One UTF-8 character (not ASCII) in the set, appended to `out`; false
  // when the set has no form for it.
  bool encodeOne(std::string_view utf8Char, std::string& out) const;

  std::string name_;
  void* toSet_;  // an iconv_t
  bool braille_ = false;
};

// The ASCII dot that stands for braille pattern U+2800 + `dots` where a
// character set has no braille.
char brailleAsAscii(unsigned dots);

}  // namespace displays
