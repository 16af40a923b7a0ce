// SPDX-License-Identifier: MIT
// The graphics plane as braille characters, for displays made of text
// cells (the terminal and the transcript).
//
// A text cell covers 8 x 16 pixels. Its braille character has 2 x 4 dots,
// each dot standing for a 4 x 4 block of pixels and lit where any pixel of
// the block is not colour 0:
//
//   pixels x 0-3   x 4-7
//   y  0-3  dot 1   dot 4      bit 0x01  0x08
//   y  4-7  dot 2   dot 5          0x02  0x10
//   y  8-11 dot 3   dot 6          0x04  0x20
//   y 12-15 dot 7   dot 8          0x40  0x80
//
// The character is U+2800 plus the bits. The cell takes its most frequent
// non-zero colour (the lower number where two are as frequent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/plane.h"
#include "console/screen.h"

namespace displays {

struct BrailleCell {
  std::uint8_t dots = 0;    // 0: no pixel lit, nothing to show
  std::uint8_t colour = 0;  // the machine's colour number, 1 to 7 when lit
  char utf8[3] = {0, 0, 0};
  std::string_view text() const { return {utf8, 3}; }
};

// The braille of the text cell at row r, column c (both from 1).
BrailleCell brailleOfCell(const console::Plane& plane, int row, int column);

// One text row as UTF-8 (see console/screen_text.h) with the graphics
// plane showing through its blank cells as braille.
std::string rowWithBraille(const console::Screen& screen, int row);

}  // namespace displays
