// SPDX-License-Identifier: MIT
// The painters by their kind: what the module hands out, and what the
// tests and the benchmark make directly.
#pragma once

#include <memory>

#include "displays/terminal/pixel_painter.h"

namespace displays::terminal::pixels {

// The painter of kKitty or kSixel; nullptr for kBraille.
std::unique_ptr<PixelPainter> makePainter(Graphics graphics);

// A PixelPainterMaker that makes them without a module.
PixelPainterMaker directPainters();

}  // namespace displays::terminal::pixels
