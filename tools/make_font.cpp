// SPDX-License-Identifier: MIT
// Build-time generator of the window's glyph tables.
//
// Reads GNU Unifont's Japanese variant (a .hex file: "CODE:BITMAP" lines,
// 32 hex digits for an 8 x 16 glyph, 64 for a 16 x 16 one) and writes a C++
// source holding the glyphs of every character Shift JIS (CP932) can hold,
// indexed by its Shift JIS code, so that the program reads no font file at
// run time.
//
//   make_font <unifont_jp.hex> <output.cpp>
//
// One-byte characters (0x20 to 0x7E, 0xA1 to 0xDF) are 8 x 16. A
// double-byte character always fills 16 x 16: where Unifont draws it 8
// pixels wide it is centred, except box-drawing characters (U+2500 to
// U+257F), whose pixels are doubled across so that the lines of
// neighbouring characters join.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generated_file.h"

namespace {

struct HexGlyph {
  int width = 0;                // 8 or 16
  std::uint16_t rows[16] = {};  // for width 8 the low 8 bits, leftmost pixel highest
};

bool parseHexLine(const std::string& line, std::uint32_t& code, HexGlyph& glyph) {
  const auto colon = line.find(':');
  if (colon == std::string::npos) return false;
  code = static_cast<std::uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
  std::string bits = line.substr(colon + 1);
  while (!bits.empty() && (bits.back() == '\r' || bits.back() == '\n' || bits.back() == ' '))
    bits.pop_back();
  int digitsPerRow = 0;
  if (bits.size() == 32) {
    glyph.width = 8;
    digitsPerRow = 2;
  } else if (bits.size() == 64) {
    glyph.width = 16;
    digitsPerRow = 4;
  } else {
    return false;  // Unifont has no other sizes at 16 pixels high
  }
  for (int r = 0; r < 16; ++r) {
    glyph.rows[r] = static_cast<std::uint16_t>(
        std::stoul(bits.substr(static_cast<std::size_t>(r * digitsPerRow),
                               static_cast<std::size_t>(digitsPerRow)),
                   nullptr, 16));
  }
  return true;
}

// Unicode scalar value of a CP932 byte sequence, 0 where it is none.
class Cp932 {
 public:
  Cp932() : cd_(iconv_open("UTF-32LE", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::perror("iconv_open CP932");
      std::exit(1);
    }
  }
  ~Cp932() { iconv_close(cd_); }
  std::uint32_t decode(const unsigned char* bytes, std::size_t length) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, length);
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = length;
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // One character in must give exactly one scalar value out.
    if (inLeft != 0 || sizeof out - outLeft != 4) return 0;
    return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
           static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
  }

 private:
  iconv_t cd_;
};

// Doubles each of the 8 pixels of a row, giving 16.
std::uint16_t stretchRow(std::uint16_t row8) {
  std::uint16_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (row8 & (1u << bit)) out = static_cast<std::uint16_t>(out | (3u << (2 * bit)));
  }
  return out;
}

bool isBoxDrawing(std::uint32_t cp) { return cp >= 0x2500 && cp <= 0x257F; }

bool isLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The 16 rows of a double-byte cell, 16 pixels wide, from the glyph of
// code point cp: a wide glyph as it is, a narrow box-drawing one
// stretched, any other narrow one centred.
std::array<std::uint16_t, 16> doubleRows(const HexGlyph& glyph, std::uint32_t cp) {
  std::array<std::uint16_t, 16> rows{};
  for (int r = 0; r < 16; ++r) {
    const std::uint16_t src = glyph.rows[r];
    if (glyph.width == 16) {
      rows[r] = src;
    } else if (isBoxDrawing(cp)) {
      rows[r] = stretchRow(src);
    } else {
      rows[r] = static_cast<std::uint16_t>(src << 4);  // centred: 4 blank columns each side
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font <unifont_jp.hex> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_font: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::uint32_t, HexGlyph> font;
  std::string line;
  while (std::getline(in, line)) {
    std::uint32_t code = 0;
    HexGlyph glyph;
    if (parseHexLine(line, code, glyph)) font[code] = glyph;
  }
  if (font.empty()) {
    std::cerr << "make_font: no glyphs in " << argv[1] << "\n";
    return 1;
  }

  Cp932 codec;
  std::ostringstream out;
  out << "// Generated by tools/make_font.cpp from GNU Unifont (unifont_jp.hex). Do not edit.\n"
      << "#include \"displays/picture/font_tables.h\"\n\n"
      << "namespace displays::picture::font_tables {\n\n";

  // One-byte characters.
  int singleCount = 0;
  out << "const std::uint8_t kSingle[256][16] = {\n";
  for (unsigned b = 0; b < 256; ++b) {
    const bool printable = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
    std::uint16_t rows[16] = {};
    if (printable) {
      const unsigned char byte = static_cast<unsigned char>(b);
      const std::uint32_t cp = codec.decode(&byte, 1);
      const auto it = cp ? font.find(cp) : font.end();
      if (it != font.end() && it->second.width == 8) {
        std::memcpy(rows, it->second.rows, sizeof rows);
        ++singleCount;
      }
    }
    out << "  {";
    for (int r = 0; r < 16; ++r) out << (r ? "," : "") << "0x" << std::hex << rows[r] << std::dec;
    out << "},\n";
  }
  out << "};\n\n";

  // Double-byte characters: an index by lead and trail byte into a list
  // of the glyphs that exist (0 for none), so that the empty codes cost
  // two bytes each instead of 32.
  std::vector<std::array<std::uint16_t, 16>> glyphs;
  glyphs.push_back({});  // number 0: no glyph
  std::vector<std::uint16_t> index(0x7D * 0xC0, 0);
  int missing = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isTrailByte(trail)) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)};
      const std::uint32_t cp = codec.decode(bytes, 2);
      if (cp == 0) continue;  // no character of CP932
      const auto it = font.find(cp);
      if (it == font.end()) {
        ++missing;  // the user-defined area and a few others: Unifont has none
        continue;
      }
      index[(lead - 0x80) * 0xC0 + (trail - 0x40)] = static_cast<std::uint16_t>(glyphs.size());
      glyphs.push_back(doubleRows(it->second, cp));
    }
  }

  out << "const std::uint16_t kDoubleIndex[0x7D * 0xC0] = {\n";
  for (std::size_t i = 0; i < index.size(); ++i) {
    out << index[i] << ((i % 16 == 15) ? ",\n" : ",");
  }
  out << "};\n\n";
  out << "const std::size_t kDoubleCount = " << glyphs.size() << ";\n\n";
  out << "const std::uint16_t kDouble[][16] = {\n";
  for (const auto& g : glyphs) {
    out << "  {";
    for (int r = 0; r < 16; ++r) out << (r ? "," : "") << "0x" << std::hex << g[r] << std::dec;
    out << "},\n";
  }
  out << "};\n\n}  // namespace displays::picture::font_tables\n";

  if (!writeGeneratedFile(argv[2], out.str(), "make_font")) return 1;
  std::cerr << "make_font: " << singleCount << " one-byte and " << glyphs.size() - 1
            << " double-byte glyphs (" << missing << " codes without a Unifont glyph)\n";
  return 0;
}
