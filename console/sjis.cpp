// SPDX-License-Identifier: MIT
#include "console/sjis.h"

#include <algorithm>
#include <cstring>

#include "console/sjis_tables.h"
#include "console/utf8.h"

namespace console {

namespace {

std::uint8_t encodeUtf8(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | cp >> 12);  // CP932 holds no scalar above U+FFFF
  out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

SjisCodec::SjisCodec() {
  std::memset(single_, 0, sizeof single_);
  std::memset(dbcs_, 0, sizeof dbcs_);
  for (int b = 0; b < 256; ++b) {
    const std::uint16_t cp = sjis_tables::kSingle[b];
    if (cp != 0) single_[b].length = encodeUtf8(cp, single_[b].utf8);
  }
  for (int lead = 0x80; lead < 0x80 + 0x7D; ++lead) {
    for (int trail = 0x40; trail < 0x40 + 0xC0; ++trail) {
      const std::uint16_t cp = sjis_tables::kDouble[(lead - 0x80) * 0xC0 + (trail - 0x40)];
      Entry& e = dbcs_[lead - 0x80][trail - 0x40];
      if (cp != 0) e.length = encodeUtf8(cp, e.utf8);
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
  const long cp = decodeUtf8(utf8Char);
  if (cp < 0 || cp > 0xFFFF) return result;
  const std::uint16_t* begin = sjis_tables::kEncodedScalar;
  const std::uint16_t* end = begin + sjis_tables::kEncodedCount;
  const std::uint16_t* it = std::lower_bound(begin, end, static_cast<std::uint16_t>(cp));
  if (it == end || *it != cp) return result;
  const std::uint16_t code = sjis_tables::kEncodedCode[it - begin];
  if (code < 0x100) {
    result.bytes[0] = static_cast<std::uint8_t>(code);
    result.length = 1;
  } else {
    result.bytes[0] = static_cast<std::uint8_t>(code >> 8);
    result.bytes[1] = static_cast<std::uint8_t>(code & 0xFF);
    result.length = 2;
  }
  return result;
}

std::string SjisCodec::toUtf8(std::string_view sjis) const {
  std::string out;
  out.reserve(sjis.size() * 2);
  for (std::size_t i = 0; i < sjis.size();) {
    SjisChar c;
    const auto b = static_cast<std::uint8_t>(sjis[i]);
    if (isLeadByte(b) && i + 1 < sjis.size() &&
        isTrailByte(static_cast<std::uint8_t>(sjis[i + 1]))) {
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
