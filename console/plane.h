// SPDX-License-Identifier: MIT
// The graphics plane: 640 x 400 pixels of colour numbers 0 to 7.
//
// Origin at the top-left, x to the right, y downwards. Colour 0 is the
// background; drawing in colour 0 erases. Real coordinates are rounded to
// pixels to nearest, ties to even. Lines are clipped to the plane in
// floating point, so that a point far off the plane (a body escaping to
// 1E30 pixels) is simply off the plane: no real beyond the integer range is
// ever converted to an integer.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace console {

// A pixel as it was before something was drawn over it.
struct SavedPixel {
  std::int16_t x;
  std::int16_t y;
  std::uint8_t colour;
};

class Plane {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr std::uint8_t kDefaultColour = 7;

  Plane() { clear(); }

  // The plane in eight colours, 7 the default drawing colour, the whole
  // plane the clipping region.
  void setup() { defaultColour_ = kDefaultColour; }
  // Every pixel colour 0.
  void clear() {
    pixels_.fill(0);
    ++changes_;
  }

  // A solid line, both end points included; a single pixel where they
  // coincide.
  void drawLine(float x1, float y1, float x2, float y2, std::uint8_t colour);
  void drawLine(float x1, float y1, float x2, float y2) {
    drawLine(x1, y1, x2, y2, defaultColour_);
  }
  // The outline of a circle; pixels off the plane are skipped.
  void drawCircle(float x, float y, float radius, std::uint8_t colour) {
    drawCircle(x, y, radius, colour, {});
  }
  // The same, keeping in `under` the pixels it drew over, each once with
  // the colour it had, in drawing order (as many as fit); returns how many
  // it kept.
  std::size_t drawCircle(float x, float y, float radius, std::uint8_t colour,
                         std::span<SavedPixel> under);
  // Puts saved pixels back where they still show `drawnColour` (what was
  // drawn over them later stays), the last saved first, so that a pixel
  // drawn twice gets the colour it had before the first time.
  void restore(std::span<const SavedPixel> saved, std::uint8_t drawnColour);

  std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }
  const std::uint8_t* data() const { return pixels_.data(); }

  // Rises with every drawing call, so a display can tell that the plane may
  // have changed since it last looked.
  std::uint64_t changes() const { return changes_; }

 private:
  void set(int x, int y, std::uint8_t colour) {
    pixels_[static_cast<std::size_t>(y) * kWidth + x] = colour;
  }
  void rasterLine(int x1, int y1, int x2, int y2, std::uint8_t colour);
  // The ring of drawCircle around a centre in pixels; kWhole when it lies
  // wholly on the plane and `under` has room for all of it.
  template <bool kWhole>
  std::size_t ring(int cx, int cy, int r, std::uint8_t colour, std::span<SavedPixel> under);

  std::array<std::uint8_t, kWidth * kHeight> pixels_{};
  std::uint8_t defaultColour_ = kDefaultColour;
  std::uint64_t changes_ = 0;
};

// A real rounded to the nearest whole number, ties to even, kept as a real:
// nearbyint in the default rounding mode, the sign of a zero included, but
// inline (nearbyint is a library call without SSE4.1, and the plot rounds
// a dozen coordinates whenever the marker moves). Adding and taking away
// 2^52 rounds a magnitude below 2^52 to a whole number in the one rounding
// the sum makes, to nearest, ties to even; from 2^52 on every double is
// whole already. Infinities and NaN come back as they are, as from
// nearbyint: no real beyond the integer range is ever converted.
inline double roundToPixel(double value) {
  constexpr double kTwoTo52 = 4503599627370496.0;
  const double magnitude = std::fabs(value);
  if (!(magnitude < kTwoTo52)) return value;
  return std::copysign((magnitude + kTwoTo52) - kTwoTo52, value);
}

}  // namespace console
