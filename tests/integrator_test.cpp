// SPDX-License-Identifier: MIT
#include "sim/integrator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/errors.h"

namespace {

using sim::OrbitState;

OrbitState launched(float angle, float speed, float distance, double tolerance) {
  OrbitState s;
  s.gravParam = sim::kGravParam;
  s.timeStep = sim::kStartTimeStep;
  s.stepTolerance = tolerance;
  s.angleDeg = angle;
  s.speedRel = speed;
  s.distanceRel = distance;
  sim::setInitialState(s);
  return s;
}

void pass(OrbitState& s) {
  sim::integrateStep(s);
  sim::finishStep(s);
  sim::adaptTimeStep(s);
}

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const console::NumberedError& e) {
    return e.number;
  }
  return 0;
}

// Relative closeness to the digits the figures are given with.
::testing::AssertionResult near(double actual, double expected, double relative) {
  if (std::fabs(actual - expected) <= std::fabs(expected) * relative)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not " << expected;
}

TEST(Integrator, ConstantsHoldTheirSingleValues) {
  EXPECT_EQ(static_cast<double>(sim::kGravParam), 0.0010000000474974513);
  EXPECT_EQ(sim::kFineTolerance, 9.99999974737875163555145263671875E-6);
  EXPECT_EQ(sim::kWideTolerance, 4.999999873689375817775726318359375E-5);
  const OrbitState s = launched(0, 1, 1, sim::kFineTolerance);
  EXPECT_EQ(static_cast<double>(s.piValue), 3.1415920257568359375);
  EXPECT_EQ(static_cast<double>(s.degToRad), 0.017453288659453392);
  EXPECT_EQ(static_cast<double>(s.earthSpeed), 0.02580356039106846);
}

TEST(Integrator, StartAndFirstPassOfAnEarthLikeLaunch) {
  OrbitState s = launched(0, 1, 1, sim::kFineTolerance);
  EXPECT_EQ(s.position.x, 1.5);
  EXPECT_EQ(s.position.y, 0.0);
  EXPECT_EQ(s.position.z, 0.0);
  // The small x component comes from the program's pi: theta is not pi/2.
  EXPECT_TRUE(near(s.velocity.x, 8.1e-9, 0.01));
  EXPECT_EQ(s.velocity.y, static_cast<double>(0.02580356f));
  EXPECT_EQ(s.velocity.z, 0.0);
  EXPECT_EQ(s.elapsedDays, 0.0f);

  sim::integrateStep(s);
  EXPECT_EQ(s.radiusCubed, 3.375);
  EXPECT_TRUE(near(s.acceleration.x, -4.4444447e-4, 1e-7));
  EXPECT_EQ(s.acceleration.y, 0.0);
  EXPECT_TRUE(near(s.velocity.x, -4.4443637e-4, 1e-7));
  EXPECT_EQ(s.velocity.y, static_cast<double>(0.02580356f));
  EXPECT_TRUE(near(s.position.x, 1.4995556, 1e-7));
  EXPECT_EQ(s.position.y, static_cast<double>(0.02580356f));
  EXPECT_EQ(s.position.z, 0.0);
  sim::finishStep(s);
  EXPECT_EQ(s.elapsedDays, 1.0f);
  EXPECT_TRUE(near(s.accelMagnitude, 4.4444447e-4, 1e-7));
  sim::adaptTimeStep(s);
  EXPECT_EQ(s.timeStep, 0.5);
}

struct RevolutionCase {
  const char* name;
  double tolerance;
  int halvings;        // passes that halve the step before it settles
  double settledStep;  // days
  double pLow, pHigh;  // accelMagnitude x timeStep while settled
  double closeDays;    // elapsed days when y is back to zero or above
  int passesAbout;
  double rMin, rMax;  // distance from the Sun
};

class Revolution : public ::testing::TestWithParam<RevolutionCase> {};

TEST_P(Revolution, SettlesAndClosesNearAYear) {
  const RevolutionCase& c = GetParam();
  OrbitState s = launched(0, 1, 1, c.tolerance);
  double expectedStep = 1.0;
  int passes = 0;
  double pMin = 1e9, pMax = 0, rMin = 1e9, rMax = 0;
  bool wasNegative = false;
  for (;;) {
    ++passes;
    const double stepUsed = s.timeStep;
    sim::integrateStep(s);
    sim::finishStep(s);
    sim::adaptTimeStep(s);
    if (passes <= c.halvings) {
      expectedStep /= 2;
      ASSERT_EQ(s.timeStep, expectedStep) << "pass " << passes;
    } else {
      ASSERT_EQ(s.timeStep, c.settledStep) << "pass " << passes;
      const double p = s.accelMagnitude * stepUsed;
      pMin = std::min(pMin, p);
      pMax = std::max(pMax, p);
    }
    const double r = std::sqrt(s.position.x * s.position.x + s.position.y * s.position.y);
    rMin = std::min(rMin, r);
    rMax = std::max(rMax, r);
    if (s.position.y < 0) wasNegative = true;
    if (wasNegative && s.position.y >= 0) break;
    ASSERT_LT(passes, 20000);
  }
  EXPECT_TRUE(near(s.elapsedDays, c.closeDays, 1e-4)) << s.elapsedDays;
  EXPECT_NEAR(passes, c.passesAbout, c.passesAbout * 0.01);
  EXPECT_GT(pMin, c.pLow);
  EXPECT_LT(pMax, c.pHigh);
  EXPECT_NEAR(rMin, c.rMin, 0.0001);
  EXPECT_NEAR(rMax, c.rMax, 0.0001);
  std::printf("%s: %.6f days after %d passes, p %.5g..%.5g, r %.5f..%.5f\n", c.name,
              static_cast<double>(s.elapsedDays), passes, pMin, pMax, rMin, rMax);
}

INSTANTIATE_TEST_SUITE_P(
    BothBuilds, Revolution,
    ::testing::Values(RevolutionCase{"ORBFINE", sim::kFineTolerance, 5, 0.03125, 1.389e-5, 1.396e-5,
                                     364.34, 11600, 1.4964, 1.4998},
                      RevolutionCase{"ORBWIDE", sim::kWideTolerance, 3, 0.125, 5.55e-5, 5.59e-5,
                                     364.38, 2900, 1.4958, 1.5004}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Integrator, ElapsedDaysOfTheFirstEightFinePasses) {
  OrbitState s = launched(0, 1, 1, sim::kFineTolerance);
  const float expected[] = {1, 1.5, 1.75, 1.875, 1.9375, 1.96875, 2, 2.03125};
  for (float days : expected) {
    pass(s);
    EXPECT_EQ(s.elapsedDays, days);
  }
}

TEST(StepControl, NetEffectOfOneCall) {
  const double tol = sim::kFineTolerance;
  struct Case {
    const char* name;
    double product;  // accelMagnitude x timeStep on entry, timeStep 1
    double after;
  };
  const Case cases[] = {
      {"twice the tolerance halves", 2 * tol, 0.5},
      {"above twice halves", 3 * tol, 0.5},
      {"between tolerance and twice: halved and doubled back", 1.5 * tol, 1.0},
      {"exactly the tolerance: unchanged", tol, 1.0},
      {"below doubles", 0.99 * tol, 2.0},
      {"zero pull doubles", 0.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrbitState s;
    s.stepTolerance = tol;
    s.timeStep = 1.0;
    s.accelMagnitude = c.product;
    sim::adaptTimeStep(s);
    EXPECT_EQ(s.timeStep, c.after);
  }
}

TEST(IntegratorErrors, TheBodyAtTheSunIsADivisionByZero) {
  OrbitState s = launched(0, 1, 0, sim::kFineTolerance);
  EXPECT_EQ(errorOf([&] { sim::integrateStep(s); }), 11);
}

TEST(IntegratorErrors, ArgumentsAndResultsOutOfRange) {
  struct Case {
    const char* name;
    float angle, speed, distance;
    int error;
  };
  const Case cases[] = {
      {"theta of 2^27 radians or more", 1e10f, 1, 1, 5},
      {"theta just below 2^27 radians", 7.6e9f, 1, 1, 0},
      {"start distance beyond the single range", 0, 1, 3e38f, 6},
      {"largest distance that fits", 0, 1, 2e38f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { launched(c.angle, c.speed, c.distance, sim::kFineTolerance); }),
              c.error);
  }
}

TEST(IntegratorErrors, ASquareBeyondTheDoubleRangeOverflows) {
  OrbitState s = launched(0, 1, 1, sim::kFineTolerance);
  s.position.x = 1e200;
  EXPECT_EQ(errorOf([&] { sim::integrateStep(s); }), 6);
}

TEST(IntegratorErrors, AnEscapeEndsWhenTheElapsedDaysPassTheSingleRange) {
  OrbitState s = launched(0, 1.5f, 1, sim::kFineTolerance);
  int passes = 0;
  const int error = errorOf([&] {
    for (; passes < 1000000; ++passes) pass(s);
  });
  EXPECT_EQ(error, 6);
  EXPECT_LT(passes, 1000000);
  // The step doubled without bound up to the end.
  EXPECT_GT(s.timeStep, 1e37);
  EXPECT_GT(s.elapsedDays, 1e38f);
}

TEST(Integrator, ZeroSpeedFallsAndTheDaysStandStill) {
  OrbitState s = launched(0, 0, 1, sim::kFineTolerance);
  EXPECT_EQ(s.velocity.x, 0.0);
  float lastDays = -1;
  int stillPasses = 0;
  for (int i = 0; i < 50000 && stillPasses < 200; ++i) {
    const double x = s.position.x;
    pass(s);
    if (s.elapsedDays == lastDays && s.position.x != x) ++stillPasses;
    lastDays = s.elapsedDays;
  }
  EXPECT_EQ(stillPasses, 200);  // days stand still while the body moves
  EXPECT_LT(lastDays, 64.5f);
  EXPECT_GT(lastDays, 64.4f);
}

TEST(Integrator, NegativeDistanceAndSpeed) {
  const OrbitState base = launched(0, 1, 1, sim::kFineTolerance);
  const OrbitState left = launched(0, 1, -1, sim::kFineTolerance);
  EXPECT_EQ(left.position.x, -1.5);
  EXPECT_EQ(left.velocity.x, base.velocity.x);
  EXPECT_EQ(left.velocity.y, base.velocity.y);
  const OrbitState back = launched(0, -1, 1, sim::kFineTolerance);
  EXPECT_EQ(back.velocity.x, -base.velocity.x);
  EXPECT_EQ(back.velocity.y, -base.velocity.y);
}

TEST(Integrator, AngleTurnsTheStartVelocityFromUpTowardRight) {
  struct Case {
    float angle;
    double vxSign, vySign;
  };
  for (const Case& c : {Case{90, 1, 0}, Case{180, 0, -1}, Case{270, -1, 0}, Case{-90, -1, 0}}) {
    SCOPED_TRACE(c.angle);
    const OrbitState s = launched(c.angle, 1, 1, sim::kFineTolerance);
    const double speed = std::hypot(s.velocity.x, s.velocity.y);
    EXPECT_NEAR(s.velocity.x / speed, c.vxSign, 1e-5);
    EXPECT_NEAR(s.velocity.y / speed, c.vySign, 1e-5);
  }
}

}  // namespace
