// SPDX-License-Identifier: MIT
// The orbit integrator: one body around the Sun, advanced by a
// semi-implicit (symplectic) Euler step whose length adapts to the pull.
//
// Lengths are in units of which Earth's orbital radius holds 1.5, time in
// days. Every variable has one precision, `float` for single and `double`
// for double, and every operation is carried out in the precision written
// here: the numbers on the screen depend on it to the last digit.
#pragma once

namespace sim {

struct Vector3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct OrbitState {
  float gravParam = 0.0f;       // the Sun's gravitational parameter, units^3/day^2 (single)
  double timeStep = 0.0;        // length of one step, days; 1.0 times a power of two
  float elapsedDays = 0.0f;     // simulated time, days (single)
  Vector3 position;             // units
  Vector3 velocity;             // units per day
  Vector3 acceleration;         // units per day^2
  double radiusCubed = 0.0;     // (x^2 + y^2 + z^2)^1.5
  double accelMagnitude = 0.0;  // length of the acceleration, units per day^2
  double stepTolerance = 0.0;   // the build's tolerance of the step control
  float angleDeg = 0.0f;        // answer: angle of the motion vector, degrees
  float speedRel = 0.0f;        // answer: speed, Earth's orbital speed = 1
  float distanceRel = 0.0f;     // answer: distance, Earth's orbital radius = 1
  float piValue = 0.0f;         // the program's pi, 3.141592 as a single
  float degToRad = 0.0f;        // radians per degree, 2 * piValue / 360 in single
  float earthSpeed = 0.0f;      // Earth's orbital speed, units per day
};

// The start values set in the opening of the run.
constexpr float kGravParam = 0.001f;
constexpr double kStartTimeStep = 1.0;

// The tolerance of the step control, compared with accelMagnitude x
// timeStep: the single-precision value of the decimal constant, widened.
constexpr double kFineTolerance = static_cast<double>(1E-5f);
constexpr double kWideTolerance = static_cast<double>(5E-5f);

// Starting state from the three answers.
void setInitialState(OrbitState& s);
// One step: the pull at the old position, then velocity, then position.
void integrateStep(OrbitState& s);
// Elapsed days and the length of the acceleration used by this step.
void finishStep(OrbitState& s);
// Halves the step when it changes the speed too much, doubles it when too
// little.
void adaptTimeStep(OrbitState& s);

}  // namespace sim
