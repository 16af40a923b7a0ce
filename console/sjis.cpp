#include "console/sjis.h"

#include <iconv.h>

#include <cstring>
#include <stdexcept>

namespace console {

namespace {

// Converts one character through an iconv descriptor; returns the number of
// bytes written to `out`, 0 when the character has no form in the target.
std::size_t convertOne(iconv_t cd, const char* in, std::size_t inLength, char* out,
                       std::size_t outSize) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  char* inPtr = const_cast<char*>(in);
  std::size_t inLeft = inLength;
  char* outPtr = out;
  std::size_t outLeft = outSize;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return 0;
  }
  return outSize - outLeft;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `b`; 0 for a byte that
// cannot start one.
int utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

SjisCodec::SjisCodec() {
  Iconv toUtf8("UTF-8", "CP932");
  std::memset(single_, 0, sizeof single_);
  std::memset(dbcs_, 0, sizeof dbcs_);
  for (int b = 0; b < 256; ++b) {
    // Controls are no characters of the text layer: a display must never
    // send them to a terminal.
    if (b < 0x20 || b == 0x7F || isLeadByte(static_cast<std::uint8_t>(b))) continue;
    char in = static_cast<char>(b);
    Entry& e = single_[b];
    e.length = static_cast<std::uint8_t>(convertOne(toUtf8.get(), &in, 1, e.utf8, sizeof e.utf8));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(static_cast<std::uint8_t>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isTrailByte(static_cast<std::uint8_t>(trail))) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      Entry& e = dbcs_[lead - 0x80][trail - 0x40];
      e.length = static_cast<std::uint8_t>(convertOne(toUtf8.get(), in, 2, e.utf8, sizeof e.utf8));
    }
  }
}

const SjisCodec& SjisCodec::instance() {
  static const SjisCodec codec;
  return codec;
}

std::string_view SjisCodec::toUtf8(SjisChar c) const {
  if (c.length == 1) {
    const Entry& e = single_[c.bytes[0]];
    return {e.utf8, e.length};
  }
  if (c.length == 2 && isLeadByte(c.bytes[0]) && isTrailByte(c.bytes[1])) {
    const Entry& e = dbcs_[c.bytes[0] - 0x80][c.bytes[1] - 0x40];
    return {e.utf8, e.length};
  }
  return {};
}

SjisChar SjisCodec::fromUtf8(std::string_view utf8Char) const {
  SjisChar result;
  if (utf8Char.empty() || utf8Char.size() > 4) return result;
  const auto first = static_cast<unsigned char>(utf8Char[0]);
  if (utf8Length(first) != static_cast<int>(utf8Char.size())) return result;
  if (first < 0x20 || first == 0x7F) return result;
  // One descriptor for the whole run: typed text is converted a character
  // at a time, never on the main loop's path.
  static Iconv fromUtf8Cd("CP932", "UTF-8");
  char out[4];
  std::size_t n = convertOne(fromUtf8Cd.get(), utf8Char.data(), utf8Char.size(), out, sizeof out);
  if (n == 1 || n == 2) {
    result.bytes[0] = static_cast<std::uint8_t>(out[0]);
    result.bytes[1] = n == 2 ? static_cast<std::uint8_t>(out[1]) : 0;
    result.length = static_cast<std::uint8_t>(n);
    // A single byte must be a character of its own, a pair a proper pair.
    if (n == 1 && (isLeadByte(result.bytes[0]) || toUtf8(result).empty())) return {};
    if (n == 2 && (!isLeadByte(result.bytes[0]) || !isTrailByte(result.bytes[1]))) return {};
  }
  return result;
}

std::string SjisCodec::toUtf8(std::string_view sjis) const {
  std::string out;
  out.reserve(sjis.size() * 2);
  for (std::size_t i = 0; i < sjis.size();) {
    SjisChar c;
    const auto b = static_cast<std::uint8_t>(sjis[i]);
    if (isLeadByte(b) && i + 1 < sjis.size() && isTrailByte(static_cast<std::uint8_t>(sjis[i + 1]))) {
      c = SjisChar{{b, static_cast<std::uint8_t>(sjis[i + 1])}, 2};
    } else {
      c = SjisChar{{b, 0}, 1};
    }
    i += c.length;
    std::string_view u = toUtf8(c);
    out += u.empty() ? std::string_view(kReplacement) : u;
  }
  return out;
}

std::string SjisCodec::fromUtf8Text(std::string_view utf8, bool* lossy) const {
  std::string out;
  if (lossy) *lossy = false;
  for (std::size_t i = 0; i < utf8.size();) {
    int n = utf8Length(static_cast<unsigned char>(utf8[i]));
    if (n == 0 || i + n > utf8.size()) {
      if (lossy) *lossy = true;
      ++i;
      continue;
    }
    SjisChar c = fromUtf8(utf8.substr(i, n));
    i += n;
    if (c.length == 0) {
      if (lossy) *lossy = true;
      continue;
    }
    out.append(reinterpret_cast<const char*>(c.bytes), c.length);
  }
  return out;
}

}  // namespace console
