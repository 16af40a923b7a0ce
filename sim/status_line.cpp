#include "sim/status_line.h"

#include <cmath>

namespace sim {

namespace {

using console::LineEnd;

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

void showStatusLine(console::Console& con, const OrbitState& orbit) {
  con.setCursor(25, 1);
  con.printNumber(orbit.elapsedDays, LineEnd::kYes);
  con.setCursor(25, 10);
  con.printText("days", LineEnd::kYes);
  con.setCursor(25, 15);
  con.printText("accel:1/", LineEnd::kNo);
  con.printNumber(inverse(orbit.accelMagnitude, kAccelDivision), LineEnd::kYes);
  con.setCursor(25, 42);
  con.printText("SER", LineEnd::kYes);
  con.setCursor(25, 50);
  con.printText("Unit of time 1/", LineEnd::kNo);
  con.printNumber(inverse(orbit.timeStep, kStepDivision), LineEnd::kNo);
  con.printText("day", LineEnd::kYes);
}

}  // namespace sim
