// SPDX-License-Identifier: MIT
// The glyph tables that tools/make_font.cpp generates from GNU Unifont at
// build time. Rows go top to bottom; the leftmost pixel is the highest bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace displays::picture::font_tables {

// One-byte characters by their code: 8 pixels a row, all 0 for a code
// with no glyph.
extern const std::uint8_t kSingle[256][16];
// Double-byte characters: [(lead - 0x80) * 0xC0 + (trail - 0x40)] gives
// the glyph's number in kDouble, 0 for none (kDouble[0] is blank).
extern const std::uint16_t kDoubleIndex[0x7D * 0xC0];
extern const std::size_t kDoubleCount;
extern const std::uint16_t kDouble[][16];

}  // namespace displays::picture::font_tables
