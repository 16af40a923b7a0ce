// SPDX-License-Identifier: MIT
// Windows takes no modules: the window, the PNG writer and the terminal's
// pixels are linked into the programs, with SDL2, libpng and zlib as
// static libraries (a Windows DLL cannot take the console's code from the
// program as the POSIX modules do; one with a copy of its own would carry
// the console twice, and a program that loads DLLs by name can be handed
// another's). What the modules' loader hands out elsewhere is handed out
// here from the program itself. SDL's video starts only when a window is
// wanted, and stops again when none opens, so that a run in the terminal
// or as a transcript starts none of SDL.
#include <SDL.h>

#include <exception>
#include <stdexcept>

#include "app/modules.h"
#include "displays/picture/png.h"
#include "displays/terminal/pixels/painters.h"
#include "displays/window/window_display.h"
#include "generated/module_interfaces.h"

namespace app {

// Nothing is loaded from a folder (LoadedModule, moduleFolder): every
// feature is the program's own.

std::unique_ptr<displays::window::Window> openWindow(
    const displays::window::WindowSettings& settings, std::string& error, bool& moduleMissing) {
  using displays::window::WindowDisplay;
  moduleMissing = false;
  // Whether a window can open at all first, as WindowDisplay expects of
  // its users (SDL keeps the reason). With no window SDL is shut down:
  // the terminal that serves instead carries none of it.
  WindowDisplay::setWindowClass(settings.windowClass);
  if (!WindowDisplay::available(settings.driverAsGiven)) {
    error = std::string("no window can open: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  try {
    return std::make_unique<WindowDisplay>(settings);
  } catch (const std::exception& e) {
    error = e.what();
    SDL_Quit();
    return nullptr;
  }
}

displays::picture::ScreenPngWriter pngWriter(std::string&) {
  return &displays::picture::writeScreenPng;
}

displays::terminal::PixelPainterMaker pixelPainters() {
  return [](displays::terminal::Graphics graphics,
            std::string&) -> std::unique_ptr<displays::terminal::PixelPainter> {
    using displays::terminal::Graphics;
    if (graphics != Graphics::kKitty && graphics != Graphics::kSixel) return nullptr;
    return displays::terminal::pixels::makePainter(graphics);
  };
}

}  // namespace app
