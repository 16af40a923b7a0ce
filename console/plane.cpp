// SPDX-License-Identifier: MIT
#include "console/plane.h"

#include <cmath>
#include <cstdlib>

namespace console {

namespace {

constexpr double kMaxX = Plane::kWidth - 1;
constexpr double kMaxY = Plane::kHeight - 1;

enum Outcode : unsigned { kInside = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

unsigned outcode(double x, double y) {
  unsigned code = kInside;
  if (x < 0)
    code |= kLeft;
  else if (x > kMaxX)
    code |= kRight;
  if (y < 0)
    code |= kTop;
  else if (y > kMaxY)
    code |= kBottom;
  return code;
}

// Clips the segment to the plane (Cohen-Sutherland on reals). A new end
// point gets its other coordinate rounded to the nearest pixel. False when
// nothing of the segment lies on the plane.
bool clip(double& x1, double& y1, double& x2, double& y2) {
  unsigned c1 = outcode(x1, y1);
  unsigned c2 = outcode(x2, y2);
  for (int guard = 0; guard < 8; ++guard) {
    if ((c1 | c2) == 0) return true;
    if ((c1 & c2) != 0) return false;
    const unsigned out = c1 != 0 ? c1 : c2;
    double x = 0;
    double y = 0;
    if (out & kTop) {
      y = 0;
      x = roundToPixel(x1 + (x2 - x1) * ((0 - y1) / (y2 - y1)));
    } else if (out & kBottom) {
      y = kMaxY;
      x = roundToPixel(x1 + (x2 - x1) * ((kMaxY - y1) / (y2 - y1)));
    } else if (out & kRight) {
      x = kMaxX;
      y = roundToPixel(y1 + (y2 - y1) * ((kMaxX - x1) / (x2 - x1)));
    } else {
      x = 0;
      y = roundToPixel(y1 + (y2 - y1) * ((0 - x1) / (x2 - x1)));
    }
    if (out == c1) {
      x1 = x;
      y1 = y;
      c1 = outcode(x1, y1);
    } else {
      x2 = x;
      y2 = y;
      c2 = outcode(x2, y2);
    }
  }
  // A segment that grazes a corner can keep bouncing between two edges by
  // rounding; what is left is at most a pixel beyond the plane.
  return outcode(x1, y1) == 0 && outcode(x2, y2) == 0;
}

}  // namespace

void Plane::rasterLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  // Bresenham: both end points included.
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    set(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

void Plane::drawLine(float x1, float y1, float x2, float y2, std::uint8_t colour) {
  ++changes_;
  double ax = roundToPixel(x1);
  double ay = roundToPixel(y1);
  double bx = roundToPixel(x2);
  double by = roundToPixel(y2);
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  if (!clip(ax, ay, bx, by)) return;
  rasterLine(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by),
             colour & 7);
}

std::size_t Plane::drawCircle(float x, float y, float radius, std::uint8_t colour,
                              std::span<SavedPixel> under) {
  ++changes_;
  const double cxReal = roundToPixel(x);
  const double cyReal = roundToPixel(y);
  const double rReal = std::fabs(roundToPixel(radius));
  // A circle wholly off the plane is skipped before anything is converted
  // (and so is an absurd radius: the simulator draws only rings of 3).
  if (!(cxReal + rReal >= 0 && cxReal - rReal <= kMaxX && cyReal + rReal >= 0 &&
        cyReal - rReal <= kMaxY) ||
      rReal > 4096) {
    return 0;
  }
  const int cx = static_cast<int>(cxReal);
  const int cy = static_cast<int>(cyReal);
  const int r = static_cast<int>(rReal);
  colour &= 7;
  // A ring wholly on the plane, with room for every pixel it covers (the
  // marker's always has), needs no test per pixel.
  if (cx - r >= 0 && cx + r < kWidth && cy - r >= 0 && cy + r < kHeight &&
      under.size() >= 8 * static_cast<std::size_t>(r + 1)) {
    return ring<true>(cx, cy, r, colour, under);
  }
  return ring<false>(cx, cy, r, colour, under);
}

template <bool kWhole>
std::size_t Plane::ring(int cx, int cy, int r, std::uint8_t colour, std::span<SavedPixel> under) {
  std::size_t kept = 0;
  auto plot = [&](int px, int py) {
    if (kWhole || (px >= 0 && px < kWidth && py >= 0 && py < kHeight)) {
      std::uint8_t& pixel = pixels_[static_cast<std::size_t>(py) * kWidth + px];
      if (kWhole || kept < under.size()) {
        under[kept++] =
            SavedPixel{static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), pixel};
      }
      pixel = colour;
    }
  };
  // Midpoint circle: eight symmetric points per step, each pixel once
  // (on the axes and the diagonals two of the eight meet), so that every
  // pixel is saved once, with the colour it had.
  int dx = r;
  int dy = 0;
  int error = 1 - r;
  while (dx >= dy) {
    if (dy == 0) {
      plot(cx + dx, cy);
      if (dx > 0) {
        plot(cx - dx, cy);
        plot(cx, cy + dx);
        plot(cx, cy - dx);
      }
    } else {
      plot(cx + dx, cy + dy);
      plot(cx - dx, cy + dy);
      plot(cx + dx, cy - dy);
      plot(cx - dx, cy - dy);
      if (dx != dy) {
        plot(cx + dy, cy + dx);
        plot(cx - dy, cy + dx);
        plot(cx + dy, cy - dx);
        plot(cx - dy, cy - dx);
      }
    }
    ++dy;
    if (error < 0) {
      error += 2 * dy + 1;
    } else {
      --dx;
      error += 2 * (dy - dx) + 1;
    }
  }
  return kept;
}

void Plane::restore(std::span<const SavedPixel> saved, std::uint8_t drawnColour) {
  ++changes_;
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (at(it->x, it->y) == drawnColour) set(it->x, it->y, it->colour);
  }
}

}  // namespace console
