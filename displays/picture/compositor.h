// SPDX-License-Identifier: MIT
// The picture of the screen that the window, the page and F12 share: the
// text grid over the graphics plane, as one 640 x 400 RGB frame. A pure
// function, so that tests call it directly; the window only scales and
// presents what it gives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace displays::picture {

using console::Screen;

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// One pixel 0xRRGGBB per entry, rows top to bottom.
using RgbFrame = std::vector<std::uint32_t>;

// The machine's digital RGB: each colour number is three bits, blue,
// red and green, each either off or at full strength.
constexpr std::array<std::uint32_t, 8> kPalette = {
    0x000000,  // 0 black
    0x0000FF,  // 1 blue
    0xFF0000,  // 2 red
    0xFF00FF,  // 3 magenta
    0x00FF00,  // 4 green
    0x00FFFF,  // 5 cyan
    0xFFFF00,  // 6 yellow
    0xFFFFFF,  // 7 white
};
constexpr std::uint32_t kTextColour = 0xFFFFFF;

// The cursor's underline: the last two rows of its cell.
constexpr int kCursorFirstRow = 14;

// Composes the frame into `frame` (resized to 640 x 400). Text is white,
// drawn over the graphics: where a glyph has no pixel the plane shows.
// The cursor is drawn when the grid shows it and `blinkOn` is set.
void compose(const Screen& screen, bool blinkOn, RgbFrame& frame);

// The same picture with the eight colours and the text's white given as
// the caller's pixel values (a browser's canvas takes its bytes in the
// order red, green, blue, alpha).
void compose(const Screen& screen, bool blinkOn, const std::array<std::uint32_t, 8>& palette,
             std::uint32_t textColour, RgbFrame& frame);

}  // namespace displays::picture
