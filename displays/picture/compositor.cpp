// SPDX-License-Identifier: MIT
#include "displays/picture/compositor.h"

#include <cstring>

#include "displays/picture/font.h"

namespace displays::picture {

using console::Cell;
using console::CellKind;
using console::TextGrid;
namespace {

// Lights the set bits of `bits` (`width` wide, leftmost pixel highest)
// along one frame row starting at x.
void drawGlyphRow(std::uint32_t* row, int x, unsigned bits, int width, std::uint32_t colour) {
  for (int i = 0; i < width; ++i) {
    if (bits & (1u << (width - 1 - i))) row[x + i] = colour;
  }
}

}  // namespace

void compose(const Screen& screen, bool blinkOn, RgbFrame& frame) {
  compose(screen, blinkOn, kPalette, kTextColour, frame);
}

void compose(const Screen& screen, bool blinkOn, const std::array<std::uint32_t, 8>& palette,
             std::uint32_t textColour, RgbFrame& frame) {
  frame.resize(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);

  // The plane first: every pixel through the palette. A colour number
  // beyond 7 cannot arise from the plane's drawing; masking keeps a stray
  // one inside the table. Most of the plane is background: a run of eight
  // background pixels is one test and a fill.
  const std::uint8_t* pixels = screen.plane.data();
  std::uint32_t* out = frame.data();
  const std::uint32_t background = palette[0];
  static_assert(kFrameWidth % 8 == 0, "the plane's rows hold whole runs of eight");
  for (std::size_t i = 0; i < frame.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, sizeof eight);
    if (eight == 0) {
      for (int k = 0; k < 8; ++k) out[i + k] = background;
    } else {
      for (int k = 0; k < 8; ++k) out[i + k] = palette[pixels[i + k] & 7];
    }
  }

  // The text over it. A blank draws nothing, so only cells that hold a
  // character cost anything.
  const TextGrid& text = screen.text;
  for (int r = 1; r <= TextGrid::kRows; ++r) {
    const int y0 = (r - 1) * kCellHeight;
    for (int c = 1; c <= TextGrid::kColumns; ++c) {
      const Cell& cell = text.at(r, c);
      const int x0 = (c - 1) * kCellWidth;
      if (cell.kind == CellKind::kSingle) {
        if (cell.byte == ' ') continue;
        const std::uint8_t* glyph = singleGlyph(cell.byte);
        for (int gy = 0; gy < kCellHeight; ++gy) {
          drawGlyphRow(&frame[static_cast<std::size_t>(y0 + gy) * kFrameWidth], x0, glyph[gy], 8,
                       textColour);
        }
      } else if (cell.kind == CellKind::kLead && c < TextGrid::kColumns &&
                 text.at(r, c + 1).kind == CellKind::kTrail) {
        // The lead cell draws the whole 16 x 16 glyph; its trail cell
        // (the next column) then draws nothing.
        const std::uint16_t* glyph = doubleGlyph(cell.byte, text.at(r, c + 1).byte);
        if (glyph == nullptr) continue;
        for (int gy = 0; gy < kCellHeight; ++gy) {
          drawGlyphRow(&frame[static_cast<std::size_t>(y0 + gy) * kFrameWidth], x0, glyph[gy], 16,
                       textColour);
        }
      }
    }
  }

  // The cursor as an underline. After a character in the last column the
  // cursor stands at column 81, past the grid: it shows at column 80.
  if (blinkOn && text.cursorVisible()) {
    const int r = text.row();
    int c = text.column();
    if (c > TextGrid::kColumns) c = TextGrid::kColumns;
    if (r >= 1 && r <= TextGrid::kRows && c >= 1) {
      const int x0 = (c - 1) * kCellWidth;
      for (int gy = kCursorFirstRow; gy < kCellHeight; ++gy) {
        std::uint32_t* row =
            &frame[static_cast<std::size_t>((r - 1) * kCellHeight + gy) * kFrameWidth];
        for (int i = 0; i < kCellWidth; ++i) row[x0 + i] = textColour;
      }
    }
  }
}

}  // namespace displays::picture
