// The status line on row 25: elapsed days, the inverse acceleration and the
// inverse step, each field written from a fixed column.
#pragma once

#include "console/console.h"
#include "sim/integrator.h"

namespace sim {

// Nothing blanks the row: a shorter value leaves the older characters
// visible behind it, as on the original screen. Each field ends with a line
// end, which scrolls rows 1 to 24, so the cursor ends at row 24, column 1.
void showStatusLine(console::Console& console, const OrbitState& orbit);

}  // namespace sim
