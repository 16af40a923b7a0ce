// SPDX-License-Identifier: MIT
#include "sim/status_line.h"

#include <cmath>

namespace sim {

namespace {

using console::LineEnd;
using namespace status_fields;

constexpr console::ErrorAddress kAccelDivision{0x1C00, 0x0046};
constexpr console::ErrorAddress kStepDivision{0x1C00, 0x0098};

// 1.0 divided by a double, in double; a zero divisor is error 11 and a
// quotient beyond the double range (a subnormal divisor) error 6.
double inverse(double divisor, console::ErrorAddress where) {
  if (divisor == 0.0) console::raiseError(console::kDivisionByZero, where);
  const double q = 1.0 / divisor;
  if (!std::isfinite(q)) console::raiseError(console::kOverflow, where);
  return q;
}

}  // namespace

double inverseAccel(double accelMagnitude) { return inverse(accelMagnitude, kAccelDivision); }
double inverseStep(double timeStep) { return inverse(timeStep, kStepDivision); }

void showStatusLine(console::Console& con, const OrbitState& orbit) {
  con.setCursor(25, kDaysColumn);
  con.printNumber(orbit.elapsedDays, LineEnd::kYes);
  con.setCursor(25, kDaysLabelColumn);
  con.printText(kDaysLabel, LineEnd::kYes);
  con.setCursor(25, kAccelColumn);
  con.printText(kAccelLabel, LineEnd::kNo);
  con.printNumber(inverseAccel(orbit.accelMagnitude), LineEnd::kYes);
  con.setCursor(25, kSerColumn);
  con.printText(kSerLabel, LineEnd::kYes);
  con.setCursor(25, kStepColumn);
  con.printText(kStepLabel, LineEnd::kNo);
  con.printNumber(inverseStep(orbit.timeStep), LineEnd::kNo);
  con.printText(kDayLabel, LineEnd::kYes);
}

}  // namespace sim
