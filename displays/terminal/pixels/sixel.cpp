// SPDX-License-Identifier: MIT
#include "displays/terminal/pixels/sixel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "displays/picture/compositor.h"

namespace displays::terminal::pixels {

namespace {

constexpr int kFrameWidth = picture::kFrameWidth;
constexpr int kCellWidth = picture::kCellWidth;
constexpr int kCellHeight = picture::kCellHeight;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kColours = 8;
// The cell size assumed until the terminal tells its own: the plane's.
constexpr CellPixels kPlaneCell{kCellWidth, kCellHeight};

// The colour numbers themselves as the compositor's palette, the text in 7.
constexpr std::array<std::uint32_t, 8> kNumbers = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::uint32_t kTextNumber = 7;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// `count` sixels of value `bits` (0 to 63).
void appendRun(std::string& out, int count, int bits) {
  const char c = static_cast<char>('?' + bits);
  if (count >= 4) {
    out += '!';
    appendNumber(out, count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

// Percentages of the palette's channels, each 0 or 100.
void appendColourRegister(std::string& out, int colour) {
  const std::uint32_t rgb = picture::kPalette[static_cast<std::size_t>(colour)];
  out += '#';
  appendNumber(out, colour);
  out += ";2;";
  appendNumber(out, static_cast<int>(((rgb >> 16) & 0xFF) * 100 / 255));
  out += ';';
  appendNumber(out, static_cast<int>(((rgb >> 8) & 0xFF) * 100 / 255));
  out += ';';
  appendNumber(out, static_cast<int>((rgb & 0xFF) * 100 / 255));
}

// The spans of source pixels each of `target` pixels covers in a cell of
// `source` pixels: at least one each, all of them covered.
void spans(int source, int target, std::vector<int>& from, std::vector<int>& to) {
  from.resize(static_cast<std::size_t>(target));
  to.resize(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    const int a = t * source / target;
    const int b = std::max(a + 1, (t + 1) * source / target);
    from[static_cast<std::size_t>(t)] = a;
    to[static_cast<std::size_t>(t)] = b;
  }
}

}  // namespace

void appendSixel(const ColourImage& image, std::string& out) {
  const int w = image.width;
  const int h = image.height;
  bool used[kColours] = {};
  for (std::uint8_t p : image.pixels) used[p & 7] = true;

  // P2 = 1: pixels that no sixel paints keep what the terminal showed.
  out += "\x1bP0;1;0q\"1;1;";
  appendNumber(out, w);
  out += ';';
  appendNumber(out, h);
  for (int c = 0; c < kColours; ++c) {
    if (used[c]) appendColourRegister(out, c);
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * w);
  for (int top = 0; top < h; top += 6) {
    std::fill(bits.begin(), bits.end(), 0);
    int last[kColours];
    std::fill(std::begin(last), std::end(last), -1);
    for (int r = 0; r < 6 && top + r < h; ++r) {
      const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(top + r) * w];
      for (int x = 0; x < w; ++x) {
        const int c = row[x] & 7;
        bits[static_cast<std::size_t>(c) * w + x] |= static_cast<std::uint8_t>(1u << r);
        last[c] = std::max(last[c], x);
      }
    }
    bool first = true;
    for (int c = 0; c < kColours; ++c) {
      if (last[c] < 0) continue;
      if (!first) out += '$';  // back to the band's first column
      first = false;
      out += '#';
      appendNumber(out, c);
      const std::uint8_t* b = &bits[static_cast<std::size_t>(c) * w];
      for (int x = 0; x <= last[c];) {
        int n = 1;
        while (x + n <= last[c] && b[x + n] == b[x]) ++n;
        appendRun(out, n, b[x]);
        x += n;
      }
    }
    if (top + 6 < h) out += '-';  // the next band
  }
  out += "\x1b\\";
}

void composeColours(const console::Screen& screen, std::vector<std::uint8_t>& frame) {
  static thread_local picture::RgbFrame buffer;
  picture::RgbFrame& composed = buffer;
  picture::compose(screen, true, kNumbers, kTextNumber, composed);
  frame.resize(composed.size());
  const std::uint32_t* from = composed.data();
  std::uint8_t* to = frame.data();
  const std::size_t n = composed.size();
  for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(from[i]);
}

// A size no terminal has is not scaled to: the work and the image are
// bounded by a screen's pixels, never by what a terminal says.
CellScaler::CellScaler(CellPixels cell) : cell_(cell.plausible() ? cell : kPlaneCell) {
  spans(kCellWidth, cell_.width, x0_, x1_);
  spans(kCellHeight, cell_.height, y0_, y1_);
}

void CellScaler::scale(const std::vector<std::uint8_t>& frame, int row, int column, int count,
                       ColourImage& out) const {
  out.width = count * cell_.width;
  out.height = cell_.height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const int top = (row - 1) * kCellHeight;
  std::uint8_t* p = out.pixels.data();
  for (int ty = 0; ty < cell_.height; ++ty) {
    const int sy0 = top + y0_[static_cast<std::size_t>(ty)];
    const int sy1 = top + y1_[static_cast<std::size_t>(ty)];
    for (int c = 0; c < count; ++c) {
      const int left = (column - 1 + c) * kCellWidth;
      for (int tx = 0; tx < cell_.width; ++tx) {
        const int sx0 = left + x0_[static_cast<std::size_t>(tx)];
        const int sx1 = left + x1_[static_cast<std::size_t>(tx)];
        std::uint8_t colour = 0;
        for (int sy = sy0; sy < sy1 && colour == 0; ++sy) {
          const std::uint8_t* src = &frame[static_cast<std::size_t>(sy) * kFrameWidth];
          for (int sx = sx0; sx < sx1 && colour == 0; ++sx) colour = src[sx];
        }
        *p++ = colour;
      }
    }
  }
}

SixelPainter::SixelPainter() : scaler_(CellPixels{}) {}

void SixelPainter::setPictureRows(int rows) {
  rows = std::clamp(rows, 1, kRows);
  if (rows == rows_) return;
  rows_ = rows;
  sent_ = false;
}

void SixelPainter::setCellSize(CellPixels cell) {
  if (CellScaler(cell).cell() == scaler_.cell()) return;
  scaler_ = CellScaler(cell);
  sent_ = false;
}

void SixelPainter::paint(const console::Screen& screen, bool all, std::string& out) {
  composeColours(screen, frame_);
  const bool whole = all || !sent_;
  for (int r = 1; r <= rows_; ++r) {
    // Which cells of the row differ from what the terminal shows; most
    // rows do not change at all, which whole pixel rows tell at once.
    const std::size_t rowStart = static_cast<std::size_t>((r - 1) * kCellHeight) * kFrameWidth;
    if (!whole && std::memcmp(&frame_[rowStart], &shown_[rowStart],
                              static_cast<std::size_t>(kCellHeight) * kFrameWidth) == 0) {
      continue;
    }
    bool changed[kColumns] = {};
    bool any = false;
    for (int c = 0; c < kColumns; ++c) {
      if (whole) {
        changed[c] = true;
      } else {
        for (int y = 0; y < kCellHeight && !changed[c]; ++y) {
          const std::size_t at =
              static_cast<std::size_t>((r - 1) * kCellHeight + y) * kFrameWidth + c * kCellWidth;
          changed[c] = std::memcmp(&frame_[at], &shown_[at], kCellWidth) != 0;
        }
      }
      any = any || changed[c];
    }
    if (!any) continue;
    for (int c = 0; c < kColumns;) {
      if (!changed[c]) {
        ++c;
        continue;
      }
      // A run of changed cells, with short gaps of unchanged ones inside.
      int end = c + 1;
      for (int next = end; next < kColumns && next - end <= kSixelBridge; ++next) {
        if (changed[next]) end = next + 1;
      }
      // In pieces no wider than a terminal takes at once.
      const int most = std::max(1, kSixelMostWidth / scaler_.cell().width);
      for (int piece = c; piece < end; piece += most) {
        out += "\x1b[";
        appendNumber(out, r);
        out += ';';
        appendNumber(out, piece + 1);
        out += 'H';
        scaler_.scale(frame_, r, piece + 1, std::min(most, end - piece), image_);
        appendSixel(image_, out);
      }
      c = end;
    }
  }
  shown_.swap(frame_);
  sent_ = true;
}

}  // namespace displays::terminal::pixels
