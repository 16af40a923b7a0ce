// SPDX-License-Identifier: MIT
// The plot: the introductory figure, the plot frame, and the body's trail
// with its moving marker ring.
//
// The Sun sits at pixel (320, 200); one program length unit is 80 pixels,
// so Earth's orbit (1.5 units) has a radius of 120 pixels. Program +x
// points right and +y up on the screen.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include "console/console.h"
#include "sim/integrator.h"
#include "sim/redraw.h"

namespace sim {

// The doubles from `low` to `high`, both included: the coordinates that
// stay on `pixel` (see onPixel).
struct CoordinateRange {
  double low = 0.0;
  double high = -1.0;  // empty
  double pixel = std::numeric_limits<double>::quiet_NaN();
  bool holds(double value) const { return value >= low && value <= high; }
};

// The screen coordinates (doubles) that stay on `pixel` (a whole number)
// as the plot hands them to the plane: converted to a single, finite, and
// within half a pixel of it. A single exactly halfway counts as another
// pixel; so does a coordinate beyond the single range, which is the
// overflow error. The singles are rounded from the doubles monotonically,
// so these coordinates are one range.
CoordinateRange onPixel(double pixel);

struct PlotState {
  float plotScale = 0.0f;  // 0.25 (single); set on every pass
  double projX = 0.0;      // position projected on the plotting plane, units
  double projY = 0.0;
  double screenX = 0.0;  // pixel coordinates of the new point
  double screenY = 0.0;
  double prevScreenX = 0.0;  // pixel coordinates of the previous point
  double prevScreenY = 0.0;
  float firstPointFlag = 0.0f;                 // made nonzero by the first point; never reset
  static constexpr float markerRadius = 3.0f;  // the Sun ring and the marker ring
  // What the marker ring covers, so that moving the marker puts the trail,
  // the axes and the Sun ring back instead of leaving a ring of colour 0
  // that would wipe the trail out a few pixels behind the body.
  std::array<console::SavedPixel, 64> markerUnder{};
  std::size_t markerUnderCount = 0;
  // Where the marker ring stands (its rounded centre), and whether a step
  // that stays on that pixel would leave the plane exactly as it is: the
  // ring drawn there, nothing drawn over any of its pixels since, the plane
  // not touched since (its change count then).
  double markerPixelX = 0.0;
  double markerPixelY = 0.0;
  bool markerStandsIntact = false;
  std::uint64_t planeChangesAtMarker = 0;
  // The screen coordinates that stay on the marker's pixel, worked out
  // when the marker is drawn (see onPixel), so that a step is tested with
  // four comparisons for each end.
  CoordinateRange markerRangeX;
  CoordinateRange markerRangeY;
};

// Colours of the machine's palette (the marker is erased by putting back
// what it covered, see drawStep).
constexpr std::uint8_t kMarker = 5;  // cyan
constexpr std::uint8_t kSun = 6;     // yellow
constexpr std::uint8_t kTrail = 7;   // white

// The figure that explains the launch angle, with its two captions; leaves
// the cursor at row 1, column 1.
void drawIntroFigure(console::Console& console);
// The two half-axes and the Sun ring.
void drawPlotFrame(console::Console& console);
// Projects the new position and draws the step to it.
void plotPoint(console::Console& console, PlotState& plot, OrbitState& orbit,
               Redraw redraw = Redraw::kLazy);
// Erases the old marker, draws the segment, the new marker and the segment
// again. Lazily, a step that stays on the marker's pixel draws nothing when
// that would put back exactly what the plane shows (see drawStep).
void drawStep(console::Console& console, PlotState& plot, Redraw redraw = Redraw::kLazy);

}  // namespace sim
