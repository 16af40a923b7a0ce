// SPDX-License-Identifier: MIT
#include "sim/plot.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "console/bits.h"
#include "console/sjis.h"
#include "sim/exact_math.h"

namespace sim {

namespace {

using console::LineEnd;

constexpr console::ErrorAddress kCoordinateRange{0x1B00, 0x01C2};

// A pixel coordinate handed on to the plane is a single: one beyond the
// single range is the overflow error.
float toSingle(double value) {
  const float single = static_cast<float>(value);
  if (!std::isfinite(single)) console::raiseError(console::kOverflow, kCoordinateRange);
  return single;
}

// The neighbours of a finite single (toward +inf and -inf), and the next
// double above a finite double, from their bits: an inline step of one
// unit in the last place, as nextafter takes it.
float singleAbove(float f) {
  if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
  const std::uint32_t b = console::bitCast<std::uint32_t>(f);
  return console::bitCast<float>(f > 0.0f ? b + 1 : b - 1);
}
float singleBelow(float f) { return -singleAbove(-f); }
double doubleAbove(double d) {
  if (d == 0.0) return std::numeric_limits<double>::denorm_min();
  const std::uint64_t b = console::bitCast<std::uint64_t>(d);
  return console::bitCast<double>(d > 0.0 ? b + 1 : b - 1);
}

// The lowest double that converts to the single `f`: the midpoint with
// the single below (exact in double), when the tie goes to `f`, else the
// double just above it. Below -FLT_MAX lies the overflow, as far away as
// the single above it.
double lowestDoubleTo(float f) {
  const double below = std::isfinite(singleBelow(f))
                           ? static_cast<double>(singleBelow(f))
                           : 2.0 * static_cast<double>(f) - static_cast<double>(singleAbove(f));
  const double mid = (static_cast<double>(f) + below) / 2.0;
  return static_cast<float>(mid) == f ? mid : doubleAbove(mid);
}
double highestDoubleTo(float f) { return -lowestDoubleTo(-f); }

}  // namespace

CoordinateRange onPixel(double pixel) {
  // The singles within half a pixel: from the lowest single above
  // pixel - 0.5 to the highest below pixel + 0.5. From 2^24 on the
  // singles are two or more apart and only the pixel itself is within.
  //
  // Below 2^22 (every pixel near the plane) pixel - 0.5 and pixel + 0.5
  // are singles themselves, and the ends are worked out directly: the
  // midpoint between such a single and its neighbour inside goes, as a
  // tie, to the one of the two whose last bit is even.
  constexpr double kHalvesAreSingles = 4194304.0;  // 2^22
  if (std::fabs(pixel) < kHalvesAreSingles) {
    const float below = static_cast<float>(pixel - 0.5);  // exact
    const float above = static_cast<float>(pixel + 0.5);
    const float lowest = singleAbove(below);
    const float highest = singleBelow(above);
    const double lowMid = (static_cast<double>(below) + static_cast<double>(lowest)) / 2.0;
    const double highMid = (static_cast<double>(above) + static_cast<double>(highest)) / 2.0;
    const bool lowestEven = (console::bitCast<std::uint32_t>(lowest) & 1) == 0;
    const bool highestEven = (console::bitCast<std::uint32_t>(highest) & 1) == 0;
    return CoordinateRange{lowestEven ? lowMid : doubleAbove(lowMid),
                           highestEven ? highMid : -doubleAbove(-highMid), pixel};
  }
  constexpr double kSinglesWhole = 16777216.0;  // 2^24
  float lowest = static_cast<float>(pixel);
  float highest = lowest;
  if (std::fabs(pixel) < kSinglesWhole) {
    const double below = pixel - 0.5;  // exact
    const double above = pixel + 0.5;
    lowest = static_cast<float>(below);
    if (static_cast<double>(lowest) <= below) lowest = singleAbove(lowest);
    highest = static_cast<float>(above);
    if (static_cast<double>(highest) >= above) highest = singleBelow(highest);
  } else if (!std::isfinite(lowest)) {
    return CoordinateRange{0.0, -1.0, pixel};  // no coordinate that overflows is on a pixel
  }
  return CoordinateRange{lowestDoubleTo(lowest), highestDoubleTo(highest), pixel};
}

void drawIntroFigure(console::Console& con) {
  static const std::string axisCaption = console::sjis("春分点の方向");
  static const std::string angleCaption = console::sjis("運動ベクトルの角度。");
  console::Plane& plane = con.plane();
  plane.drawCircle(320, 200, PlotState::markerRadius, kSun);
  plane.drawLine(320, 200, 320, 0);
  plane.drawLine(640, 200, 635, 205);  // the arrow head, drawn up to x = 639
  plane.drawLine(640, 200, 635, 195);
  plane.drawLine(320, 200, 640, 200, kTrail);
  plane.drawLine(470, 200, 470, 100);
  plane.drawLine(470, 200, 520, 100);
  plane.drawLine(470, 170, 485, 170);  // the angle between the two lines
  con.setCursor(12, 60);
  con.printText(axisCaption, LineEnd::kYes);
  con.setCursor(10, 60);
  con.printText(angleCaption, LineEnd::kYes);
  con.setCursor(1, 1);
}

void drawPlotFrame(console::Console& con) {
  console::Plane& plane = con.plane();
  plane.drawLine(320, 200, 640, 200);
  plane.drawLine(320, 200, 320, 0);
  plane.drawCircle(320, 200, PlotState::markerRadius, kSun);
}

void plotPoint(console::Console& con, PlotState& plot, OrbitState& orbit, Redraw redraw) {
  constexpr float piValue = 3.141592f;
  constexpr float degToRad = (2.0f * piValue) / 360.0f;
  orbit.piValue = piValue;
  orbit.degToRad = degToRad;
  const Vector3& p = orbit.position;
  // The screen directions of the program axes, degrees from rightward
  // toward up: x at 0, y at 90, z at 0. Each angle and its sine or cosine
  // is a single; the products with the coordinates and the sums are doubles.
  // The angles are constants, and so are their sines and cosines: computed
  // once, by the compiler.
  constexpr float cosX = cosSingle(0.0f * degToRad);
  constexpr float cosY = cosSingle(90.0f * degToRad);
  constexpr float cosZ = cosSingle(0.0f * degToRad);
  constexpr float sinX = sinSingle(0.0f * degToRad);
  constexpr float sinY = sinSingle(90.0f * degToRad);
  constexpr float sinZ = sinSingle(0.0f * degToRad);
  plot.projX = (static_cast<double>(cosX) * p.x + static_cast<double>(cosY) * p.y) +
               static_cast<double>(cosZ) * p.z;
  plot.projY = (static_cast<double>(sinX) * p.x + static_cast<double>(sinY) * p.y) +
               static_cast<double>(sinZ) * p.z;
  plot.plotScale = 0.25f;
  const double pixelsPerUnit = plot.plotScale * 320.0f;  // single: exactly 80
  plot.screenX = pixelsPerUnit * plot.projX + 320.0;
  plot.screenY = -(pixelsPerUnit * plot.projY) + 200.0;
  if (plot.firstPointFlag == 0.0f) {
    // The first point: the segment is a single pixel there.
    plot.prevScreenX = plot.screenX;
    plot.prevScreenY = plot.screenY;
    plot.firstPointFlag = 1.0f;
  }
  drawStep(con, plot, redraw);
  plot.prevScreenX = plot.screenX;
  plot.prevScreenY = plot.screenY;
}

namespace {

// Whether a step can be left out (see drawStep).
bool staysOnMarker(const console::Plane& plane, const PlotState& plot, Redraw redraw) {
  // The plane rounds every coordinate to its pixel before drawing: a step
  // whose both ends round to the marker's pixel P would put back the ring's
  // saved pixels, set P, draw the ring at P again and set P again. When the
  // ring still shows whole (all its pixels in the marker's colour, as the
  // last full step left them) and nothing else drew since, the restore
  // undoes the ring exactly, the ring saves what it saved before and covers
  // it as before, and P is already the trail's colour, since the last
  // segment ended there (P is never on a ring of radius 3 around it): the
  // plane and the saved pixels come out as they went in. So nothing needs
  // doing. A ring whose pixel a later segment overdrew is not whole, and
  // the restore would leave that pixel as it is while the new ring covers
  // it: such a step is drawn in full. The four coordinates are held
  // against the range of P's coordinates, worked out when the ring was
  // drawn: in range, each is a finite single on P, so the step neither
  // draws nor fails.
  return redraw == Redraw::kLazy && plot.markerStandsIntact &&
         plane.changes() == plot.planeChangesAtMarker && plot.markerRangeX.holds(plot.screenX) &&
         plot.markerRangeY.holds(plot.screenY) && plot.markerRangeX.holds(plot.prevScreenX) &&
         plot.markerRangeY.holds(plot.prevScreenY);
}

// The step drawn: the old ring put back, the segment, the new ring, the
// segment again.
[[gnu::noinline]] void drawStepInFull(console::Console& con, PlotState& plot, Redraw redraw) {
  console::Plane& plane = con.plane();
  const float prevX = toSingle(plot.prevScreenX);
  const float prevY = toSingle(plot.prevScreenY);
  const float newX = toSingle(plot.screenX);
  const float newY = toSingle(plot.screenY);
  plane.restore(std::span(plot.markerUnder.data(), plot.markerUnderCount), kMarker);
  plane.drawLine(prevX, prevY, newX, newY, kTrail);
  plot.markerUnderCount =
      plane.drawCircle(newX, newY, PlotState::markerRadius, kMarker, plot.markerUnder);
  plot.markerPixelX = console::roundToPixel(newX);
  plot.markerPixelY = console::roundToPixel(newY);
  // A step to the marker's pixel or a neighbour of it (most full steps)
  // draws a segment of pixels at most one away from the new centre, on
  // the plane or cut off at its edge, and the ring of radius 3 lies two or
  // more away: the segment drawn again would change nothing, and the ring
  // shows whole. Lazily that is left out; otherwise the segment is drawn
  // again and the ring looked at.
  static_assert(PlotState::markerRadius >= 2.5f, "the ring must lie two pixels away or more");
  const bool toNeighbour = redraw == Redraw::kLazy &&
                           std::fabs(console::roundToPixel(prevX) - plot.markerPixelX) <= 1.0 &&
                           std::fabs(console::roundToPixel(prevY) - plot.markerPixelY) <= 1.0;
  bool intact = plot.markerUnderCount < plot.markerUnder.size();  // every pixel saved
  if (!toNeighbour) {
    plane.drawLine(prevX, prevY, newX, newY, kTrail);
    for (std::size_t i = 0; i < plot.markerUnderCount && intact; ++i) {
      const console::SavedPixel& p = plot.markerUnder[i];
      intact = plane.at(p.x, p.y) == kMarker;
    }
  }
  plot.markerStandsIntact = intact;
  plot.planeChangesAtMarker = plane.changes();
  // A step mostly moves the marker along one axis: the other's range stands.
  if (intact && redraw == Redraw::kLazy) {
    if (!(plot.markerRangeX.pixel == plot.markerPixelX))
      plot.markerRangeX = onPixel(plot.markerPixelX);
    if (!(plot.markerRangeY.pixel == plot.markerPixelY))
      plot.markerRangeY = onPixel(plot.markerPixelY);
  }
}

}  // namespace

void drawStep(console::Console& con, PlotState& plot, Redraw redraw) {
  if (staysOnMarker(con.plane(), plot, redraw)) return;
  drawStepInFull(con, plot, redraw);
}

}  // namespace sim
