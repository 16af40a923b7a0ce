// SPDX-License-Identifier: MIT
// Sixel: the screen as the window composes it (the plane, the text over it
// in the console's own glyphs, the entry's cursor as an underline), in the
// eight colours, scaled to the terminal's cells and sent as sixel images,
// one per run of changed cells of a text row, each placed at its first
// cell. The terminal's own cells stay blank.
//
// A sixel image paints six rows of pixels at a time; a cell's height
// rarely divides by six, so the background is left transparent (every
// pixel of the image is painted in its own colour, black too) and the rows
// of the last band past the image's height are painted by nothing: an
// image never reaches into the row below. After an image the cursor goes
// to the row below it: an image on the terminal's last row would scroll
// the whole screen up (xterm does, whatever its mode 8452 says). On a
// terminal of exactly 25 rows the picture so covers rows 1 to 24, and the
// last row (the status line) is the terminal's text with the plane in
// braille, as without pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "displays/terminal/pixel_painter.h"

namespace displays::terminal::pixels {

// Pixels of the machine's colour numbers, 0 to 7, rows top to bottom.
struct ColourImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// `image` as one sixel image: DCS with a transparent background, its size
// in the raster attributes, the colour registers it uses (the palette's
// colours as RGB percentages), the bands of six rows with runs of four or
// more of the same sixel counted, and the string terminator.
void appendSixel(const ColourImage& image, std::string& out);

// The screen as the window composes it, in colour numbers: 640 x 400, the
// text in colour 7, the cursor's underline shown whenever the grid shows
// the cursor.
void composeColours(const console::Screen& screen, std::vector<std::uint8_t>& frame);

// Scales cells of the composed frame to the terminal's cell size (the
// plane's own 8 x 16 for a size unknown or not plausible). A terminal
// pixel takes a lit pixel of the plane pixels it covers where there is
// one, so that a cell smaller than 8 x 16 loses no one-pixel line.
class CellScaler {
 public:
  explicit CellScaler(CellPixels cell);
  // Cells `column` to `column + count - 1` of text row `row` (from 1).
  void scale(const std::vector<std::uint8_t>& frame, int row, int column, int count,
             ColourImage& out) const;
  CellPixels cell() const { return cell_; }

 private:
  CellPixels cell_;
  std::vector<int> x0_, x1_, y0_, y1_;  // the plane pixels each terminal pixel covers
};

class SixelPainter final : public PixelPainter {
 public:
  SixelPainter();
  void paint(const console::Screen& screen, bool all, std::string& out) override;
  void setCellSize(CellPixels cell) override;
  bool terminalDrawsText() const override { return false; }
  std::string_view handBack() const override { return {}; }
  void setPictureRows(int rows) override;
  int pictureRows() const override { return rows_; }

 private:
  CellScaler scaler_;
  int rows_ = 25;
  bool sent_ = false;
  std::vector<std::uint8_t> frame_;  // the screen composed now
  std::vector<std::uint8_t> shown_;  // as the terminal has it
  ColourImage image_;
};

// Runs of changed cells closer than this are sent as one image: the
// cells between cost less than a new image's head.
constexpr int kSixelBridge = 2;
// The widest image sent, in pixels: xterm takes none wider than 1000 (its
// maxGraphicSize), and a row of large cells is wider.
constexpr int kSixelMostWidth = 960;

}  // namespace displays::terminal::pixels
