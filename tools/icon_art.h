// SPDX-License-Identifier: MIT
// The icon in every form a desktop asks for, made from the one square
// picture that the programs' own main line draws (tools/make_icon.cpp):
// smaller squares that keep its one-pixel lines, and an SVG of the very
// same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A square picture, pixels 0xRRGGBB row by row; black (0) is its ground.
struct IconPicture {
  int size = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture shrunk to `to` x `to` pixels (`to` at most its size), each
// pixel standing for the block of the picture it covers (the blocks of a
// size that does not divide evenly overlap by a pixel): lit in the
// block's most frequent colour other than black when any of it is lit,
// as the braille of the terminal does it, so that a line one pixel wide
// stays one pixel wide and bright; black otherwise. A tie goes to the
// colour seen first, row by row.
IconPicture shrinkIcon(const IconPicture& picture, int to);

// The picture as an SVG of its own pixels: the black ground, and one path
// a colour, made of the runs of that colour along each row. Drawn with
// crisp edges at its own size, it gives back the picture pixel for pixel;
// scaled up, sharp squares.
std::string iconSvg(const IconPicture& picture);

}  // namespace tools
