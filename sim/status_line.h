// SPDX-License-Identifier: MIT
// The status line on row 25: elapsed days, the inverse acceleration and the
// inverse step, each field written from a fixed column.
#pragma once

#include <string_view>

#include "console/console.h"
#include "sim/integrator.h"

namespace sim {

namespace status_fields {

using console::TextGrid;

// The five fields: where each write starts and what it writes. The numbers
// go right after their labels; "day" right after the last number.
inline constexpr int kDaysColumn = 1;
inline constexpr int kDaysLabelColumn = 10;
inline constexpr int kAccelColumn = 15;
inline constexpr int kSerColumn = 42;
inline constexpr int kStepColumn = 50;
inline constexpr std::string_view kDaysLabel = "days";
inline constexpr std::string_view kAccelLabel = "accel:1/";
inline constexpr std::string_view kSerLabel = "SER";
inline constexpr std::string_view kStepLabel = "Unit of time 1/";
inline constexpr std::string_view kDayLabel = "day";
inline constexpr int kAccelNumberColumn = kAccelColumn + static_cast<int>(kAccelLabel.size());
inline constexpr int kStepNumberColumn = kStepColumn + static_cast<int>(kStepLabel.size());
// The longest field-5 number whose "day" still ends in column 80.
inline constexpr int kLongestUnwrappedStep =
    TextGrid::kColumns + 1 - kStepNumberColumn - static_cast<int>(kDayLabel.size());
// One pass gives five line ends.
inline constexpr int kLineEndsPerPass = 5;

}  // namespace status_fields

// 1.0 divided by the acceleration's magnitude and by the step, in double,
// as the status line shows them: a zero divisor is error 11 and a quotient
// beyond the double range (a subnormal divisor) error 6, each at the
// address of its own division.
double inverseAccel(double accelMagnitude);
double inverseStep(double timeStep);

// Nothing blanks the row: a shorter value leaves the older characters
// visible behind it until a longer one covers them. Each field ends with a line
// end, which scrolls rows 1 to 24, so the cursor ends at row 24, column 1.
void showStatusLine(console::Console& console, const OrbitState& orbit);

}  // namespace sim
