// SPDX-License-Identifier: MIT
// The window's glyphs: GNU Unifont's Japanese variant for every character
// Shift JIS can hold, built into the program (see tools/make_font.cpp).
#pragma once

#include <cstdint>

namespace displays::picture {

// 8 x 16 glyph of a one-byte character: 16 rows, leftmost pixel in bit 7.
// Codes without a glyph (controls, 0x80, 0xA0, 0xE0 and above) are blank.
const std::uint8_t* singleGlyph(std::uint8_t code);

// 16 x 16 glyph of a double-byte character: 16 rows, leftmost pixel in
// bit 15; nullptr where the code has none (not a CP932 character, or the
// user-defined area).
const std::uint16_t* doubleGlyph(std::uint8_t lead, std::uint8_t trail);

}  // namespace displays::picture
