// SPDX-License-Identifier: MIT
// The pixel module's entry points (see pixel_painter.h): built into
// orbit-pixels.so only, never into a program.
#include "displays/terminal/pixels/painters.h"
#include "generated/module_interfaces.h"

extern "C" {

__attribute__((visibility("default"))) int orbit_pixels_interface() {
  return module_interfaces::kPixelsInterface;
}

__attribute__((visibility("default"))) displays::terminal::PixelPainter* orbit_pixels_painter(
    int graphics) {
  using displays::terminal::Graphics;
  if (graphics != static_cast<int>(Graphics::kKitty) &&
      graphics != static_cast<int>(Graphics::kSixel)) {
    return nullptr;
  }
  return displays::terminal::pixels::makePainter(static_cast<Graphics>(graphics)).release();
}

}  // extern "C"
