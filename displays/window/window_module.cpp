// SPDX-License-Identifier: MIT
// The window module's entry points (see window_module.h): built into
// orbit-window.so only, never into a program.
#include "displays/window/window_module.h"

#include <SDL.h>

#include <stdexcept>

#include "displays/window/window_display.h"
#include "generated/module_interfaces.h"

extern "C" {

__attribute__((visibility("default"))) int orbit_window_interface() {
  return module_interfaces::kWindowInterface;
}

__attribute__((visibility("default"))) displays::window::Window* orbit_window_open(
    const displays::window::WindowSettings* settings, std::string* error) {
  // Whether a window can open at all first, as WindowDisplay expects of
  // its users (SDL keeps the reason); the window's class before SDL's
  // video starts. With no window SDL is shut down before the program
  // unloads the module: what it holds goes with it.
  displays::window::WindowDisplay::setWindowClass(settings->windowClass);
  if (!displays::window::WindowDisplay::available(settings->driverAsGiven)) {
    *error = std::string("no window can open: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  try {
    return new displays::window::WindowDisplay(*settings);
  } catch (const std::exception& e) {
    *error = e.what();
    SDL_Quit();
    return nullptr;
  }
}

}  // extern "C"
