#include "sim/plot.h"

#include <cmath>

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

}  // namespace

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

void plotPoint(console::Console& con, PlotState& plot, OrbitState& orbit) {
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
  drawStep(con, plot);
  plot.prevScreenX = plot.screenX;
  plot.prevScreenY = plot.screenY;
}

void drawStep(console::Console& con, PlotState& plot) {
  console::Plane& plane = con.plane();
  const float prevX = toSingle(plot.prevScreenX);
  const float prevY = toSingle(plot.prevScreenY);
  const float newX = toSingle(plot.screenX);
  const float newY = toSingle(plot.screenY);
  // Erasing the old marker (the ring around the previous point) puts back
  // what its ring covered, where nothing was drawn over the ring since.
  // Drawing the ring again in colour 0 would leave every pixel on it at
  // colour 0: with steps far shorter than the ring's radius, every pixel
  // of the trail passes under the ring's back edge, and the whole trail
  // would vanish a few pixels behind the body.
  plane.restore(std::span(plot.markerUnder.data(), plot.markerUnderCount), kMarker);
  plane.drawLine(prevX, prevY, newX, newY, kTrail);
  plot.markerUnderCount = plane.drawCircle(newX, newY, PlotState::markerRadius, kMarker,
                                           plot.markerUnder);
  plane.drawLine(prevX, prevY, newX, newY, kTrail);
}

}  // namespace sim
