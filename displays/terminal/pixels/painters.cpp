// SPDX-License-Identifier: MIT
#include "displays/terminal/pixels/painters.h"

#include "displays/terminal/pixels/kitty.h"
#include "displays/terminal/pixels/sixel.h"

namespace displays::terminal::pixels {

std::unique_ptr<PixelPainter> makePainter(Graphics graphics) {
  switch (graphics) {
    case Graphics::kKitty:
      return std::make_unique<KittyPainter>();
    case Graphics::kSixel:
      return std::make_unique<SixelPainter>();
    case Graphics::kBraille:
      break;
  }
  return nullptr;
}

PixelPainterMaker directPainters() {
  return [](Graphics graphics, std::string&) { return makePainter(graphics); };
}

}  // namespace displays::terminal::pixels
