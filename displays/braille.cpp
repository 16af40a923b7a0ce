// SPDX-License-Identifier: MIT
#include "displays/braille.h"

#include "console/screen_text.h"

namespace displays {

using console::Plane;

namespace {

// Bit of the dot for each 4 x 4 block: [block row][block column].
constexpr std::uint8_t kDotBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

BrailleCell brailleOfCell(const Plane& plane, int row, int column) {
  BrailleCell cell;
  int counts[8] = {0};
  const int x0 = 8 * (column - 1);
  const int y0 = 16 * (row - 1);
  const std::uint8_t* pixels = plane.data();
  for (int dy = 0; dy < 16; ++dy) {
    const std::uint8_t* line = pixels + static_cast<std::size_t>(y0 + dy) * Plane::kWidth + x0;
    for (int dx = 0; dx < 8; ++dx) {
      const std::uint8_t c = line[dx] & 7;
      if (c != 0) {
        ++counts[c];
        cell.dots |= kDotBits[dy / 4][dx / 4];
      }
    }
  }
  if (cell.dots == 0) return cell;
  int best = 1;
  for (int c = 2; c < 8; ++c) {
    if (counts[c] > counts[best]) best = c;
  }
  cell.colour = static_cast<std::uint8_t>(best);
  // U+2800 + dots as UTF-8: E2, A0 + (dots >> 6), 80 + (dots & 0x3F).
  cell.utf8[0] = static_cast<char>(0xE2);
  cell.utf8[1] = static_cast<char>(0xA0 + (cell.dots >> 6));
  cell.utf8[2] = static_cast<char>(0x80 + (cell.dots & 0x3F));
  return cell;
}

namespace {

// The blank cells of a text row as braille of the plane beneath.
class BrailleBlanks final : public console::BlankCells {
 public:
  explicit BrailleBlanks(const Plane& plane) : plane_(plane) {}
  bool append(std::string& out, int row, int column) const override {
    const BrailleCell dots = brailleOfCell(plane_, row, column);
    if (dots.dots == 0) return false;
    out += dots.text();
    return true;
  }

 private:
  const Plane& plane_;
};

}  // namespace

std::string rowWithBraille(const console::Screen& screen, int row) {
  return console::rowText(screen.text, row, BrailleBlanks(screen.plane));
}

}  // namespace displays
