// SPDX-License-Identifier: MIT
#include "console/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using console::Plane;
using Pixel = std::pair<int, int>;

std::set<Pixel> litPixels(const Plane& p) {
  std::set<Pixel> out;
  for (int y = 0; y < Plane::kHeight; ++y) {
    for (int x = 0; x < Plane::kWidth; ++x) {
      if (p.at(x, y) != 0) out.insert({x, y});
    }
  }
  return out;
}

std::set<Pixel> row(int x1, int x2, int y) {
  std::set<Pixel> out;
  for (int x = x1; x <= x2; ++x) out.insert({x, y});
  return out;
}

TEST(Plane, RoundsRealsToNearestTiesToEven) {
  struct Case {
    float value;
    int pixel;
  };
  for (const Case& c : {Case{1.5f, 2}, Case{2.5f, 2}, Case{3.5f, 4}, Case{-0.5f, 0}, Case{0.49f, 0},
                        Case{638.5f, 638}, Case{2.51f, 3}}) {
    SCOPED_TRACE(c.value);
    Plane p;
    p.drawLine(c.value, 10, c.value, 10);
    EXPECT_EQ(litPixels(p), (std::set<Pixel>{{c.pixel, 10}}));
  }
}

// The inline rounding is nearbyint in the default mode, bit for bit: ties
// at every size, both signs, the edges at 2^52, and values that are not
// numbers.
TEST(Plane, RoundingToAPixelIsNearbyint) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.49999999999999994,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::denorm_min()};
  for (int power = 0; power <= 60; ++power) {
    const double p = std::ldexp(1.0, power);
    for (double v :
         {p, p + 0.5, p - 0.5, p + 1.5, std::nextafter(p, 0.0), std::nextafter(p, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(random));
    values.push_back(std::bit_cast<double>(random()));
  }
  for (double v : values) {
    const double expected = std::nearbyint(v);
    const double got = console::roundToPixel(v);
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(got));
      continue;
    }
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << v;
  }
}

TEST(Plane, Lines) {
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    std::set<Pixel> expect;
  };
  const Case cases[] = {
      {"to one beyond the last column", 320, 200, 640, 200, row(320, 639, 200)},
      {"arrow stroke starts on the edge",
       640,
       200,
       635,
       205,
       {{639, 201}, {638, 202}, {637, 203}, {636, 204}, {635, 205}}},
      {"coinciding end points", 5, 7, 5, 7, {{5, 7}}},
      {"wholly right of the plane", 700, 10, 800, 20, {}},
      {"wholly above", -5, -5, 300, -100, {}},
      {"from left of the plane", -100, 200, 3, 200, row(0, 3, 200)},
      {"far beyond the integer range", 320, 200, 1e30f, 200, row(320, 639, 200)},
      {"both ends far off, crossing", -3e38f, 100, 3e38f, 100, row(0, 639, 100)},
      {"both ends far off, missing", 1e20f, 1e20f, 3e38f, -1e25f, {}},
      {"vertical through the plane", 10, -1e12f, 10, 1e12f,
       [] {
         std::set<Pixel> s;
         for (int y = 0; y < 400; ++y) s.insert({10, y});
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane p;
    p.drawLine(c.x1, c.y1, c.x2, c.y2, 7);
    EXPECT_EQ(litPixels(p), c.expect);
  }
}

TEST(Plane, ClippedDiagonalKeepsItsSlope) {
  // From well outside the lower left corner into the plane at 45 degrees.
  Plane p;
  p.drawLine(-10, 409, 5, 394, 7);
  const auto lit = litPixels(p);
  EXPECT_EQ(lit, (std::set<Pixel>{{0, 399}, {1, 398}, {2, 397}, {3, 396}, {4, 395}, {5, 394}}));
}

TEST(Plane, CircleOfRadiusThree) {
  Plane p;
  p.drawCircle(320, 200, 3.0f, 6);
  const auto lit = litPixels(p);
  int minX = 640, maxX = -1, minY = 400, maxY = -1;
  for (const auto& [x, y] : lit) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    const double r = std::hypot(x - 320, y - 200);
    EXPECT_GT(r, 2.5);  // an outline, not filled
    EXPECT_LT(r, 3.5);
    EXPECT_EQ(p.at(x, y), 6);
    // Symmetric across and down.
    EXPECT_TRUE(lit.count({640 - x, y}));
    EXPECT_TRUE(lit.count({x, 400 - y}));
  }
  EXPECT_EQ(minX, 317);
  EXPECT_EQ(maxX, 323);
  EXPECT_EQ(minY, 197);
  EXPECT_EQ(maxY, 203);
}

TEST(Plane, CirclesPartlyAndWhollyOffThePlane) {
  Plane corner;
  corner.drawCircle(0, 0, 3, 5);
  const auto lit = litPixels(corner);
  EXPECT_FALSE(lit.empty());
  EXPECT_TRUE(lit.count({3, 0}));
  EXPECT_TRUE(lit.count({0, 3}));
  for (const auto& [x, y] : lit) EXPECT_NEAR(std::hypot(x, y), 3, 0.5);

  for (float far : {1e30f, -1e30f, 3e38f, 700.0f}) {
    SCOPED_TRACE(far);
    Plane p;
    p.drawCircle(far, 200, 3, 5);
    p.drawCircle(200, far, 3, 5);
    EXPECT_TRUE(litPixels(p).empty());
  }
}

// The pixels a circle keeps are the pixels it drew, each once with the
// colour it had, and putting them back leaves the plane as it was: whole
// rings, rings at the edges, rings over other drawing, radii 0 to 10.
TEST(Plane, ACircleKeepsEachPixelItCoversOnceAndPutsItBack) {
  for (const float radius : {0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f}) {
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {320, 200}, {0, 0}, {639, 200}, {2, 398}, {320.4f, 199.6f}}) {
      SCOPED_TRACE(std::to_string(radius) + " at " + std::to_string(x) + ", " + std::to_string(y));
      Plane p;
      p.drawLine(0, 200, 639, 200, 7);
      p.drawLine(320, 0, 320, 399, 2);
      std::vector<std::uint8_t> before(p.data(), p.data() + Plane::kWidth * Plane::kHeight);
      std::array<console::SavedPixel, 128> under{};
      const std::size_t kept = p.drawCircle(x, y, radius, 5, under);
      std::set<Pixel> saved;
      for (std::size_t i = 0; i < kept; ++i) {
        EXPECT_TRUE(saved.insert({under[i].x, under[i].y}).second) << "saved twice";
        EXPECT_EQ(under[i].colour, before[under[i].y * Plane::kWidth + under[i].x]);
        EXPECT_EQ(p.at(under[i].x, under[i].y), 5);
      }
      std::set<Pixel> changed;
      for (int py = 0; py < Plane::kHeight; ++py) {
        for (int px = 0; px < Plane::kWidth; ++px) {
          if (p.at(px, py) != before[py * Plane::kWidth + px]) changed.insert({px, py});
        }
      }
      for (const Pixel& c : changed) EXPECT_TRUE(saved.count(c));
      p.restore(std::span(under.data(), kept), 5);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), p.data())) << "not put back";
    }
  }
}

TEST(Plane, ColourZeroErasesAndClearEmpties) {
  Plane p;
  p.drawLine(0, 0, 639, 399);
  EXPECT_EQ(p.at(0, 0), 7);  // the default colour
  p.drawLine(0, 0, 639, 399, 0);
  EXPECT_TRUE(litPixels(p).empty());
  p.drawCircle(100, 100, 3, 5);
  p.clear();
  EXPECT_TRUE(litPixels(p).empty());
}

}  // namespace
