// SPDX-License-Identifier: MIT
// The locale's character set through the C library's iconv.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "console/sjis.h"
#include "console/utf8.h"
#include "displays/locale_text.h"

namespace displays {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of `in` with `cd` into `out`; false (and `out` as it was)
// when `in` is not exactly whole characters that all have a form.
bool convertWhole(iconv_t cd, std::string_view in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  char buffer[16];
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return false;
  }
  // Whatever a stateful set still has to say to end the character.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  out.append(buffer, sizeof buffer - outLeft);
  return true;
}

// Text of a set to UTF-8, character by character: ASCII stays ASCII (an
// escape sequence's bytes above all); any other byte starts a character
// of one to four bytes, which iconv decodes whole or not at all.
class LocaleDecoder final : public Charset::Decoder {
 public:
  explicit LocaleDecoder(const std::string& name) : toUtf8_(iconv_open("UTF-8", name.c_str())) {}
  ~LocaleDecoder() override {
    if (toUtf8_ != kNoConverter) iconv_close(toUtf8_);
  }
  LocaleDecoder(const LocaleDecoder&) = delete;
  LocaleDecoder& operator=(const LocaleDecoder&) = delete;

  std::string decode(std::string_view bytes) override {
    std::string out;
    std::string joined;
    if (!held_.empty()) {
      joined = held_ + std::string(bytes);
      bytes = joined;
      held_.clear();
    }
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80) {
        out += static_cast<char>(b);
        ++i;
        continue;
      }
      std::size_t n = 1;
      bool whole = false;
      for (; n <= 4 && i + n <= bytes.size(); ++n) {
        if (convertWhole(toUtf8_, bytes.substr(i, n), out)) {
          whole = true;
          break;
        }
        if (!incomplete(bytes.substr(i, n))) break;
      }
      if (whole) {
        i += n;
      } else if (n <= 4 && i + n > bytes.size()) {
        held_.assign(bytes.substr(i));  // cut: the rest comes with the next piece
        break;
      } else {
        out += '\xFF';  // no character
        ++i;
      }
    }
    return out;
  }
  std::string finish() override {
    const bool cut = !held_.empty();
    held_.clear();
    return cut ? std::string("\xFF") : std::string();
  }
  void reset() override { held_.clear(); }

 private:
  // Whether `start` could begin a character that more bytes complete.
  bool incomplete(std::string_view start) {
    iconv(toUtf8_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* inPtr = const_cast<char*>(start.data());
    std::size_t inLeft = start.size();
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    return iconv(toUtf8_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) &&
           errno == EINVAL;
  }

  iconv_t toUtf8_;
  std::string held_;  // the start of a cut character
};

}  // namespace

std::unique_ptr<LocaleCharset> LocaleCharset::fromEnvironment() {
  // Only long enough to learn the set's name: the program runs on in the
  // C locale, as it always has.
  const char* locale = std::setlocale(LC_CTYPE, "");
  std::string name = locale != nullptr ? nl_langinfo(CODESET) : "";
  std::setlocale(LC_CTYPE, "C");
  // UTF-8, and the C and POSIX locales' ASCII, are what the displays
  // write anyway.
  if (name.empty() || name == "UTF-8" || name == "ANSI_X3.4-1968") return nullptr;
  return named(name);
}

std::unique_ptr<LocaleCharset> LocaleCharset::named(const std::string& name) {
  const iconv_t toSet = iconv_open(name.c_str(), "UTF-8");
  if (toSet == kNoConverter) return nullptr;
  const iconv_t toUtf8 = iconv_open("UTF-8", name.c_str());
  if (toUtf8 == kNoConverter) {
    iconv_close(toSet);
    return nullptr;
  }
  iconv_close(toUtf8);
  return std::unique_ptr<LocaleCharset>(new LocaleCharset(name, toSet));
}

LocaleCharset::LocaleCharset(std::string name, void* toSet)
    : name_(std::move(name)), toSet_(toSet) {
  std::string probe;
  braille_ = encodeOne("\u28FF", probe);
}

LocaleCharset::~LocaleCharset() { iconv_close(static_cast<iconv_t>(toSet_)); }

bool LocaleCharset::encodeOne(std::string_view utf8Char, std::string& out) const {
  return convertWhole(static_cast<iconv_t>(toSet_), utf8Char, out);
}

std::unique_ptr<Charset::Decoder> LocaleCharset::decoder() const {
  return std::make_unique<LocaleDecoder>(name_);
}

}  // namespace displays
