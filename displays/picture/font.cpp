// SPDX-License-Identifier: MIT
#include "displays/picture/font.h"

#include "console/sjis.h"
#include "displays/picture/font_tables.h"

namespace displays::picture {

using console::isLeadByte;
using console::isTrailByte;

const std::uint8_t* singleGlyph(std::uint8_t code) { return font_tables::kSingle[code]; }

const std::uint16_t* doubleGlyph(std::uint8_t lead, std::uint8_t trail) {
  if (!isLeadByte(lead) || !isTrailByte(trail)) return nullptr;
  const std::uint16_t n = font_tables::kDoubleIndex[(lead - 0x80) * 0xC0 + (trail - 0x40)];
  if (n == 0 || n >= font_tables::kDoubleCount) return nullptr;
  return font_tables::kDouble[n];
}

}  // namespace displays::picture
