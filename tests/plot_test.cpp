// SPDX-License-Identifier: MIT
#include "sim/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "console/screen_text.h"
#include "fakes.h"
#include "sim/integrator.h"

namespace {

using Pixel = std::pair<int, int>;

class Plot : public ::testing::Test {
 protected:
  Plot() {
    con.setupScreen();
    con.clearScreen();
  }
  int at(int x, int y) const { return con.screen().plane.at(x, y); }
  std::string row(int r) const { return console::rowText(con.screen().text, r); }

  // Launches a body and runs `passes` passes of integration and plotting;
  // returns the plotted points, rounded as the plane rounds them.
  std::vector<Pixel> run(float angle, float speed, float distance, int passes) {
    orbit.gravParam = sim::kGravParam;
    orbit.timeStep = sim::kStartTimeStep;
    orbit.stepTolerance = sim::kFineTolerance;
    orbit.angleDeg = angle;
    orbit.speedRel = speed;
    orbit.distanceRel = distance;
    sim::setInitialState(orbit);
    std::vector<Pixel> points;
    for (int i = 0; i < passes; ++i) {
      sim::integrateStep(orbit);
      sim::plotPoint(con, plot, orbit);
      sim::finishStep(orbit);
      sim::adaptTimeStep(orbit);
      points.push_back({static_cast<int>(std::nearbyint(static_cast<float>(plot.screenX))),
                        static_cast<int>(std::nearbyint(static_cast<float>(plot.screenY)))});
    }
    return points;
  }

  std::set<Pixel> pixelsOf(int colour) const {
    std::set<Pixel> out;
    for (int y = 0; y < console::Plane::kHeight; ++y) {
      for (int x = 0; x < console::Plane::kWidth; ++x) {
        if (at(x, y) == colour) out.insert({x, y});
      }
    }
    return out;
  }

  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingDisplay display;
  console::Console con{keys, display, false};
  sim::OrbitState orbit;
  sim::PlotState plot;
};

TEST_F(Plot, IntroFigureAndItsCaptions) {
  con.setCursor(5, 5);
  sim::drawIntroFigure(con);
  struct Case {
    int x, y, colour;
  };
  const Case cases[] = {
      {317, 200, 6},                                               // the Sun ring, left of the axes
      {320, 0, 7},   {320, 199, 7},                                // upward half-axis
      {321, 200, 7}, {639, 200, 7},                                // rightward half-axis
      {639, 201, 7}, {635, 205, 7}, {639, 199, 7}, {635, 195, 7},  // arrow head
      {470, 100, 7}, {470, 150, 7}, {520, 100, 7}, {495, 150, 7},  // angle sketch
      {470, 170, 7}, {485, 170, 7}, {478, 170, 7}, {486, 171, 0}, {100, 100, 0}, {320, 201, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.x, c.y), c.colour) << c.x << "," << c.y;
  }
  EXPECT_EQ(row(10), std::string(59, ' ') + "運動ベクトルの角度。");
  EXPECT_EQ(row(12), std::string(59, ' ') + "春分点の方向");
  EXPECT_EQ(con.screen().text.row(), 1);
  EXPECT_EQ(con.screen().text.column(), 1);
}

TEST_F(Plot, FrameHasTheHalfAxesAndTheSunOnly) {
  sim::drawPlotFrame(con);
  EXPECT_EQ(at(639, 200), 7);
  EXPECT_EQ(at(320, 0), 7);
  EXPECT_EQ(at(317, 200), 6);
  EXPECT_EQ(at(323, 201), 6);
  EXPECT_EQ(at(639, 201), 0);  // no arrow
  EXPECT_EQ(at(470, 100), 0);  // no sketch
  // 320 pixels across and 201 up, sharing the Sun's pixel; the Sun ring,
  // drawn last, covers one pixel of each half-axis.
  EXPECT_EQ(at(323, 200), 6);
  EXPECT_EQ(at(320, 197), 6);
  EXPECT_EQ(pixelsOf(7).size(), 320u + 201u - 1u - 2u);
}

TEST_F(Plot, FirstPassIsASinglePixelWithTheMarkerAroundIt) {
  const auto points = run(0, 1, 1, 1);
  EXPECT_EQ(points[0], (Pixel{440, 198}));  // 1.4995556 and 0.0258 units: 80 pixels each
  EXPECT_EQ(pixelsOf(7), (std::set<Pixel>{points[0]}));
  const auto ring = pixelsOf(5);
  EXPECT_FALSE(ring.empty());
  for (const auto& [x, y] : ring) EXPECT_NEAR(std::hypot(x - 440, y - 198), 3, 0.5);
  // The starting position itself is never marked.
  EXPECT_EQ(at(440, 200), 0);
}

TEST_F(Plot, TrailRunsThroughEveryPointWithOneRingAroundTheLatest) {
  sim::drawPlotFrame(con);
  const auto points = run(0, 1, 1, 3000);
  const Pixel last = points.back();
  const auto ring = pixelsOf(5);
  ASSERT_FALSE(ring.empty());
  for (const auto& [x, y] : ring) {
    EXPECT_NEAR(std::hypot(x - last.first, y - last.second), 3, 0.5) << x << "," << y;
  }
  for (const Pixel& p : points) {
    const int c = at(p.first, p.second);
    // Colour 7, or under the latest ring.
    EXPECT_TRUE(c == 7 || (c == 5 && ring.count(p))) << p.first << "," << p.second << " " << c;
  }
}

TEST_F(Plot, AFullRevolutionIsARingOfRadius120AroundTheSun) {
  sim::drawPlotFrame(con);
  const auto points = run(0, 1, 1, 11610);
  for (const Pixel& p : points) {
    EXPECT_NEAR(std::hypot(p.first - 320, p.second - 200), 120, 1.0);
  }
  // The Sun ring and both half-axes outside the orbit are intact.
  EXPECT_EQ(at(317, 200), 6);
  EXPECT_EQ(at(600, 200), 7);
  EXPECT_EQ(at(320, 20), 7);
}

TEST_F(Plot, AnEscapingBodyLeavesThePlaneWithoutAnError) {
  sim::drawPlotFrame(con);
  int passes = 0;
  try {
    run(0, 1.5f, 1, 200000);
    passes = 200000;
  } catch (const console::NumberedError& e) {
    // The elapsed days pass the single range in the end.
    EXPECT_EQ(e.number, 6);
  }
  (void)passes;
  EXPECT_GT(std::fabs(plot.screenX) + std::fabs(plot.screenY), 1e6);
  // No ring is left on the plane once the body is far away.
  EXPECT_TRUE(pixelsOf(5).empty());
}

TEST_F(Plot, ACoordinateBeyondTheSingleRangeIsAnOverflow) {
  plot.firstPointFlag = 1;
  orbit.position = sim::Vector3{1e300, 0, 0};
  try {
    sim::plotPoint(con, plot, orbit);
    FAIL() << "no error";
  } catch (const console::NumberedError& e) {
    EXPECT_EQ(e.number, 6);
  }
}

// The range of a pixel's coordinates against the test it stands for: the
// coordinate as a single, finite, less than half a pixel from the pixel.
// Each end of the range passes the test and its neighbour outside fails
// it, for pixels where the singles are finer than half a pixel, as fine,
// as coarse, whole, two apart and at the edge of the single range.
TEST(LazyMarker, APixelsCoordinateRangeEndsWhereItsPixelDoes) {
  auto onIt = [](double d, double pixel) {
    const float f = static_cast<float>(d);
    return std::isfinite(f) && std::fabs(static_cast<double>(f) - pixel) < 0.5;
  };
  const double largest = std::numeric_limits<float>::max();
  std::vector<double> pixels = {4194303, -4194303, 4194304,  -4194305, 8388607,  8388608,
                                8388609, -8388610, 16777215, 16777216, 16777218, -16777216,
                                1e30f,   -1e30f,   largest,  -largest};
  for (int p = -700; p <= 1300; ++p) pixels.push_back(p);  // the plane and around it
  for (const double pixel : pixels) {
    SCOPED_TRACE(pixel);
    const sim::CoordinateRange r = sim::onPixel(pixel);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(onIt(r.low, pixel)) << r.low;
    EXPECT_FALSE(onIt(std::nextafter(r.low, -inf), pixel)) << r.low;
    EXPECT_TRUE(onIt(r.high, pixel)) << r.high;
    EXPECT_FALSE(onIt(std::nextafter(r.high, inf), pixel)) << r.high;
    EXPECT_TRUE(r.holds(pixel));
    // Halfway, and a hair either side of it.
    for (const double d : {pixel - 0.5, pixel + 0.5, std::nextafter(pixel + 0.5, 0.0),
                           std::nextafter(pixel - 0.5, 0.0), std::nextafter(pixel + 0.5, inf)}) {
      EXPECT_EQ(r.holds(d), onIt(d, pixel)) << d;
    }
  }
  EXPECT_FALSE(sim::onPixel(0).holds(std::nan("")));
}

// The marker moved in full on one plane and lazily on another, step by
// step to the same points.
class MarkerSideBySide {
 public:
  MarkerSideBySide() {
    for (console::Console* c : {&eager, &lazy}) {
      c->setupScreen();
      c->clearScreen();
      sim::drawPlotFrame(*c);
    }
  }
  // One step to (x, y), as plotPoint takes it; true when the lazy plane was
  // left untouched.
  bool step(double x, double y) {
    const std::uint64_t before = lazy.plane().changes();
    for (auto [c, plot, redraw] : {std::tuple{&eager, &eagerPlot, sim::Redraw::kEager},
                                   std::tuple{&lazy, &lazyPlot, sim::Redraw::kLazy}}) {
      plot->screenX = x;
      plot->screenY = y;
      if (plot->firstPointFlag == 0.0f) {
        plot->prevScreenX = x;
        plot->prevScreenY = y;
        plot->firstPointFlag = 1.0f;
      }
      sim::drawStep(*c, *plot, redraw);
      plot->prevScreenX = x;
      plot->prevScreenY = y;
    }
    return lazy.plane().changes() == before;
  }
  // Someone else draws on both planes.
  void draw(float x1, float y1, float x2, float y2, std::uint8_t colour) {
    eager.plane().drawLine(x1, y1, x2, y2, colour);
    lazy.plane().drawLine(x1, y1, x2, y2, colour);
  }
  ::testing::AssertionResult same() const {
    const console::Plane& a = eager.screen().plane;
    const console::Plane& b = lazy.screen().plane;
    const std::size_t size =
        static_cast<std::size_t>(console::Plane::kWidth) * console::Plane::kHeight;
    const bool planesEqual = std::memcmp(a.data(), b.data(), size) == 0;
    for (int y = planesEqual ? console::Plane::kHeight : 0; y < console::Plane::kHeight; ++y) {
      for (int x = 0; x < console::Plane::kWidth; ++x) {
        if (a.at(x, y) != b.at(x, y)) {
          return ::testing::AssertionFailure()
                 << "pixel " << x << "," << y << ": " << int(a.at(x, y)) << " in full, "
                 << int(b.at(x, y)) << " lazily";
        }
      }
    }
    if (eagerPlot.markerUnderCount != lazyPlot.markerUnderCount) {
      return ::testing::AssertionFailure()
             << "saved pixels " << eagerPlot.markerUnderCount << " / " << lazyPlot.markerUnderCount;
    }
    for (std::size_t i = 0; i < eagerPlot.markerUnderCount; ++i) {
      const console::SavedPixel& p = eagerPlot.markerUnder[i];
      const console::SavedPixel& q = lazyPlot.markerUnder[i];
      if (p.x != q.x || p.y != q.y || p.colour != q.colour) {
        return ::testing::AssertionFailure() << "saved pixel " << i << " differs";
      }
    }
    return ::testing::AssertionSuccess();
  }

  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingDisplay display;
  console::Console eager{keys, display, false};
  console::Console lazy{keys, display, false};
  sim::PlotState eagerPlot;
  sim::PlotState lazyPlot;
};

// Small cases that show each way a skipped step could go wrong.
TEST(LazyMarker, StepsThatStayAreSkippedOnlyWhenNothingCanChange) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    bool lastSkipped;
  };
  const Case cases[] = {
      {"a stay on the pixel", {{100, 100}, {100.2, 100.1}, {100.4, 99.8}}, true},
      {"the first point is always drawn", {{100, 100}}, false},
      // The segment of the jump ends inside the new ring but crosses its
      // edge: the ring is no longer whole, and a full step would cover it.
      {"a stay after a jump across the ring", {{100, 100}, {110, 100}, {110.2, 100}}, false},
      {"a stay after a jump that misses the ring edge",
       {{100, 100}, {101, 100}, {101.2, 100}},
       true},
      {"half a pixel away counts as a move", {{100, 100}, {100.5, 100}}, false},
      {"a stay across the Sun ring and the axes",
       {{320, 200}, {320.3, 200.2}, {320.1, 199.9}},
       true},
      {"a stay half off the plane", {{639.2, 2}, {639.4, 1.8}, {639.1, 2.3}}, true},
      {"a stay wholly off the plane", {{-50, -50}, {-50.2, -50.1}}, true},
      {"a stay far off the plane", {{1e30, -1e30}, {1e30, -1e30}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerSideBySide s;
    bool skipped = false;
    for (const auto& [x, y] : c.points) {
      skipped = s.step(x, y);
      ASSERT_TRUE(s.same());
    }
    EXPECT_EQ(skipped, c.lastSkipped);
  }
}

// drawStep takes the previous point from the plot state, whatever set it: a
// segment from another pixel to the marker's is drawn.
TEST(LazyMarker, ASegmentFromElsewhereToTheMarkersPixelIsDrawn) {
  MarkerSideBySide s;
  s.step(100, 100);
  s.step(100.1, 100);
  for (sim::PlotState* plot : {&s.eagerPlot, &s.lazyPlot}) plot->prevScreenX = 130;
  EXPECT_FALSE(s.step(100.2, 100));
  EXPECT_TRUE(s.same());
}

TEST(LazyMarker, AStayAfterSomeoneElseDrewIsDrawnInFull) {
  MarkerSideBySide s;
  s.step(200, 200);
  s.step(200.1, 200);
  // A line over the ring, as another drawing would be.
  s.draw(190, 203, 210, 203, 2);
  EXPECT_FALSE(s.step(200.2, 200));
  EXPECT_TRUE(s.same());
  EXPECT_TRUE(s.step(200.3, 200));
  EXPECT_TRUE(s.same());
}

// Random walks of small steps (a few hundredths of a pixel to a few
// pixels), jumps now and then, across the axes, the Sun ring, the plane's
// edges and far off it, with other drawing at times: the planes and the
// saved pixels agree after every step.
TEST(LazyMarker, RandomWalksLeaveThePlaneAsFullSteps) {
  std::mt19937_64 random(20240604);
  auto uniform = [&random](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  int skipped = 0;
  int steps = 0;
  for (int walk = 0; walk < 40; ++walk) {
    SCOPED_TRACE(walk);
    MarkerSideBySide s;
    const double starts[][2] = {{320, 200}, {320, 100}, {500, 200}, {1, 1}, {638, 398}, {-3, 200}};
    double x = starts[walk % 6][0] + uniform(-5, 5);
    double y = starts[walk % 6][1] + uniform(-5, 5);
    const double speed = std::pow(10.0, uniform(-2.5, 0.7));
    for (int i = 0; i < 1500; ++i) {
      const double r = uniform(0, 1);
      if (r < 0.01) {
        x += uniform(-12, 12);
        y += uniform(-12, 12);
      } else if (r < 0.015) {
        x = std::round(x) + 0.5;  // a tie
      } else {
        x += speed * uniform(-1, 1);
        y += speed * uniform(-1, 1);
      }
      if (uniform(0, 1) < 0.002)
        s.draw(static_cast<float>(x - 4), static_cast<float>(y), static_cast<float>(x + 4),
               static_cast<float>(y + 1), static_cast<std::uint8_t>(walk % 8));
      skipped += s.step(x, y);
      ++steps;
      ASSERT_TRUE(s.same()) << "step " << i << " to " << x << ", " << y;
    }
  }
  EXPECT_GT(skipped, steps / 4);  // the lazy marker really skipped
}

}  // namespace
