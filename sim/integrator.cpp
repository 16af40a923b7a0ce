// SPDX-License-Identifier: MIT
#include "sim/integrator.h"

#include <cmath>

#include "console/errors.h"
#include "sim/exact_math.h"

namespace sim {

namespace {

using console::ErrorAddress;
using console::raiseError;

// The places that can fail, each with an address of its own for the report.
constexpr ErrorAddress kStartDistance{0x1A00, 0x0024};
constexpr ErrorAddress kStartAngle{0x1A00, 0x0052};
constexpr ErrorAddress kRadiusSquare{0x1A00, 0x0110};
constexpr ErrorAddress kRadiusCube{0x1A00, 0x0118};
constexpr ErrorAddress kPullDivision{0x1A00, 0x0124};
constexpr ErrorAddress kPull{0x1A00, 0x0130};
constexpr ErrorAddress kVelocity{0x1A00, 0x0148};
constexpr ErrorAddress kPosition{0x1A00, 0x0160};
constexpr ErrorAddress kElapsedDays{0x1A00, 0x0210};
constexpr ErrorAddress kPullLength{0x1A00, 0x0228};
constexpr ErrorAddress kStepProduct{0x1A00, 0x0310};
constexpr ErrorAddress kStepDoubling{0x1A00, 0x0324};

// The single-precision sine and cosine accept arguments below 2^27
// radians in magnitude.
constexpr float kTrigLimit = 134217728.0f;

// An infinity (or what an infinity turns into) must never travel on: a
// result beyond the range of its precision is the overflow error.
inline void checkFinite(double value, ErrorAddress where) {
  if (!std::isfinite(value)) raiseError(console::kOverflow, where);
}
inline void checkFinite(float value, ErrorAddress where) {
  if (!std::isfinite(value)) raiseError(console::kOverflow, where);
}

}  // namespace

void setInitialState(OrbitState& s) {
  const float startX = 1.5f * s.distanceRel;  // single, then widened
  checkFinite(startX, kStartDistance);
  s.position = Vector3{startX, 0.0, 0.0};
  s.piValue = 3.141592f;
  s.degToRad = (2.0f * s.piValue) / 360.0f;
  s.earthSpeed = 0.02580356f;
  const float theta = (90.0f - s.angleDeg) * s.degToRad;
  if (!(std::fabs(theta) < kTrigLimit)) raiseError(console::kArgumentOutOfRange, kStartAngle);
  const float vx = (cosSingle(theta) * s.speedRel) * s.earthSpeed;
  const float vy = (sinSingle(theta) * s.speedRel) * s.earthSpeed;
  s.velocity = Vector3{vx, vy, 0.0};
  s.elapsedDays = 0.0f;
}

void integrateStep(OrbitState& s) {
  Vector3& p = s.position;
  Vector3& v = s.velocity;
  Vector3& a = s.acceleration;
  const double squares = (p.x * p.x + p.y * p.y) + p.z * p.z;
  checkFinite(squares, kRadiusSquare);
  // The general real power, correctly rounded: the same digits on every
  // machine, whatever its C library's pow would give.
  s.radiusCubed = powThreeHalves(squares);
  checkFinite(s.radiusCubed, kRadiusCube);
  if (s.radiusCubed == 0.0) raiseError(console::kDivisionByZero, kPullDivision);
  const double mu = s.gravParam;  // widened exactly
  a.x = (-p.x * mu) / s.radiusCubed;
  a.y = (-p.y * mu) / s.radiusCubed;
  a.z = (-p.z * mu) / s.radiusCubed;
  checkFinite(a.x, kPull);
  checkFinite(a.y, kPull);
  checkFinite(a.z, kPull);
  v.x = a.x * s.timeStep + v.x;
  v.y = a.y * s.timeStep + v.y;
  v.z = a.z * s.timeStep + v.z;
  checkFinite(v.x, kVelocity);
  checkFinite(v.y, kVelocity);
  checkFinite(v.z, kVelocity);
  // The new velocity moves the body: this makes the method semi-implicit.
  p.x = v.x * s.timeStep + p.x;
  p.y = v.y * s.timeStep + p.y;
  p.z = v.z * s.timeStep + p.z;
  checkFinite(p.x, kPosition);
  checkFinite(p.y, kPosition);
  checkFinite(p.z, kPosition);
}

void finishStep(OrbitState& s) {
  // The sum is formed in double and rounded to single when stored: once
  // the step is below half a unit in the last place, the days stand still.
  s.elapsedDays = static_cast<float>(static_cast<double>(s.elapsedDays) + s.timeStep);
  checkFinite(s.elapsedDays, kElapsedDays);
  const Vector3& a = s.acceleration;
  const double squares = (a.x * a.x + a.y * a.y) + a.z * a.z;
  checkFinite(squares, kPullLength);
  s.accelMagnitude = powOneHalf(squares);  // the correctly rounded square root
}

void adaptTimeStep(OrbitState& s) {
  // The second test always runs: a step just halved is doubled back in
  // the same call when half the product falls below the tolerance.
  const double before = s.accelMagnitude * s.timeStep;
  checkFinite(before, kStepProduct);
  if (before > s.stepTolerance) s.timeStep = s.timeStep / 2.0;
  const double after = s.accelMagnitude * s.timeStep;
  if (after < s.stepTolerance) {
    s.timeStep = s.timeStep * 2.0;
    checkFinite(s.timeStep, kStepDoubling);
  }
}

}  // namespace sim
