// SPDX-License-Identifier: MIT
// Build-time generator of the Shift JIS (CP932) conversion tables.
//
// Asks the C library's iconv (glibc's CP932) how every Shift JIS code
// decodes and how every Unicode scalar value encodes, and writes a C++
// source holding both directions, so that every build of the programs
// (the native ones and the browser's, whose C library has no CP932) uses
// the very same codec and none needs iconv at run time.
//
//   make_sjis <output.cpp>
//
// What counts as a character is decided here, once:
// - a one-byte code is a character when it is no control (0x00 to 0x1F,
//   0x7F) and no lead byte, and iconv decodes it;
// - a double-byte code is a lead byte (0x81 to 0x9F, 0xE0 to 0xFC) and a
//   trail byte (0x40 to 0xFC but 0x7F) that iconv decodes;
// - a Unicode scalar value is typed as the code iconv encodes it to, when
//   that is one of the characters above (so controls and codes that would
//   not read back as a character are refused).
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "generated_file.h"

namespace {

bool isLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::cerr << "make_sjis: iconv cannot convert " << from << " to " << to << "\n";
      std::exit(1);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one character; the bytes written, or 0 when the input is not
  // exactly one character of the source with a form in the target.
  std::size_t convert(const unsigned char* in, std::size_t inLength, unsigned char* out,
                      std::size_t outSize) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    char buffer[8];
    std::memcpy(buffer, in, inLength);
    char* inPtr = buffer;
    std::size_t inLeft = inLength;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = outSize;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return 0;
    }
    return outSize - outLeft;
  }

 private:
  iconv_t cd_;
};

// The scalar value of a Shift JIS code, 0 where it is none. CP932 holds
// only characters of the Basic Multilingual Plane.
std::uint32_t decode(Converter& toUtf32, const unsigned char* bytes, std::size_t length) {
  unsigned char out[8] = {};
  if (toUtf32.convert(bytes, length, out, sizeof out) != 4) return 0;
  return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
         static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

std::size_t encodeUtf8(std::uint32_t cp, unsigned char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

void writeList(std::ostringstream& out, const std::vector<std::uint32_t>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << "0x" << std::hex << values[i] << std::dec << ((i % 12 == 11) ? ",\n" : ",");
  }
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sjis <output.cpp>\n";
    return 2;
  }
  Converter toUtf32("UTF-32LE", "CP932");
  Converter fromUtf8("CP932", "UTF-8");

  // Shift JIS to Unicode.
  std::vector<std::uint32_t> single(256, 0);
  for (unsigned b = 0x20; b < 256; ++b) {
    if (b == 0x7F || isLeadByte(b)) continue;
    const unsigned char byte = static_cast<unsigned char>(b);
    single[b] = decode(toUtf32, &byte, 1);
  }
  std::vector<std::uint32_t> pairs(0x7D * 0xC0, 0);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isTrailByte(trail)) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)};
      pairs[(lead - 0x80) * 0xC0 + (trail - 0x40)] = decode(toUtf32, bytes, 2);
    }
  }
  for (std::uint32_t cp : single) {
    if (cp > 0xFFFF) {
      std::cerr << "make_sjis: a one-byte code decodes beyond the Basic Multilingual Plane\n";
      return 1;
    }
  }
  for (std::uint32_t cp : pairs) {
    if (cp > 0xFFFF) {
      std::cerr << "make_sjis: a double-byte code decodes beyond the Basic Multilingual Plane\n";
      return 1;
    }
  }

  // Unicode to Shift JIS, in the order of the scalar values (so that the
  // program can search it). A one-byte code is held as its byte, a
  // double-byte one as lead x 256 + trail.
  std::vector<std::uint32_t> fromScalar;
  std::vector<std::uint32_t> toCode;
  for (std::uint32_t cp = 0x20; cp <= 0x10FFFF; ++cp) {
    if (cp == 0x7F || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    unsigned char in[4];
    const std::size_t inLength = encodeUtf8(cp, in);
    unsigned char out[8];
    const std::size_t n = fromUtf8.convert(in, inLength, out, sizeof out);
    std::uint32_t code = 0;
    if (n == 1 && single[out[0]] != 0) {
      code = out[0];
    } else if (n == 2 && isLeadByte(out[0]) && isTrailByte(out[1]) &&
               pairs[(out[0] - 0x80) * 0xC0 + (out[1] - 0x40)] != 0) {
      code = static_cast<std::uint32_t>(out[0]) << 8 | out[1];
    } else {
      continue;
    }
    if (cp > 0xFFFF) {
      std::cerr << "make_sjis: a scalar beyond the Basic Multilingual Plane encodes\n";
      return 1;
    }
    fromScalar.push_back(cp);
    toCode.push_back(code);
  }

  std::ostringstream out;
  out << "// Generated by tools/make_sjis.cpp from the C library's iconv (CP932). Do not edit.\n"
      << "#include \"console/sjis_tables.h\"\n\n"
      << "namespace console::sjis_tables {\n\n";
  out << "const std::uint16_t kSingle[256] = {\n";
  writeList(out, single);
  out << "};\n\n";
  out << "const std::uint16_t kDouble[0x7D * 0xC0] = {\n";
  writeList(out, pairs);
  out << "};\n\n";
  out << "const std::size_t kEncodedCount = " << fromScalar.size() << ";\n\n";
  out << "const std::uint16_t kEncodedScalar[] = {\n";
  writeList(out, fromScalar);
  out << "};\n\n";
  out << "const std::uint16_t kEncodedCode[] = {\n";
  writeList(out, toCode);
  out << "};\n\n}  // namespace console::sjis_tables\n";

  if (!writeGeneratedFile(argv[1], out.str(), "make_sjis")) return 1;
  int decoded = 0;
  for (std::uint32_t cp : single) decoded += cp != 0;
  for (std::uint32_t cp : pairs) decoded += cp != 0;
  std::cerr << "make_sjis: " << decoded << " Shift JIS codes decoded, " << fromScalar.size()
            << " Unicode characters encoded\n";
  return 0;
}
