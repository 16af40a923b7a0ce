#include "sim/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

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
      {317, 200, 6},  // the Sun ring, left of the axes
      {320, 0, 7},    {320, 199, 7},  // upward half-axis
      {321, 200, 7},  {639, 200, 7},  // rightward half-axis
      {639, 201, 7},  {635, 205, 7},  {639, 199, 7}, {635, 195, 7},  // arrow head
      {470, 100, 7},  {470, 150, 7},  {520, 100, 7}, {495, 150, 7},  // angle sketch
      {470, 170, 7},  {485, 170, 7},  {478, 170, 7},
      {486, 171, 0},  {100, 100, 0},  {320, 201, 0},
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

}  // namespace
