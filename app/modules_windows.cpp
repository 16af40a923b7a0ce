// SPDX-License-Identifier: MIT
// The modules are not built for Windows yet (the window and the PNG
// writer take libraries that are no Debian packages there): every feature
// they carry is missing, and what is said tells so, as for a module not
// found on a POSIX system. The window is not offered (no desktop server is
// found there: server_probe_windows.cpp), F12 rings the bell and names
// the PNG writer at the end, and the terminal display, which is not built
// either, asks for no pixels.
#include "app/modules.h"
#include "generated/module_interfaces.h"

namespace app {

namespace {

const char* const kNotYet = "the modules are not yet built for Windows";

}  // namespace

const ModuleKind kWindowModule{"orbit-window.dll", "the window", "orbit_window_interface",
                               module_interfaces::kWindowInterface, "orbit_window_open"};
const ModuleKind kPngModule{"orbit-png.dll", "the PNG writer", "orbit_png_interface",
                            module_interfaces::kPngInterface, "orbit_png_writer"};
const ModuleKind kPixelsModule{"orbit-pixels.dll", "the terminal's pixels",
                               "orbit_pixels_interface", module_interfaces::kPixelsInterface,
                               "orbit_pixels_painter"};

LoadedModule::LoadedModule(const ModuleKind& kind, const std::string&)
    : error_(std::string("cannot load ") + kind.feature + ": " + kNotYet) {}

void LoadedModule::unload() {}

std::unique_ptr<displays::window::Window> openWindow(const displays::window::WindowSettings&,
                                                     std::string& error, bool& moduleMissing) {
  const LoadedModule module(kWindowModule, "");
  moduleMissing = true;
  error = module.error();
  return nullptr;
}

displays::picture::ScreenPngWriter pngWriter(std::string& error) {
  const LoadedModule module(kPngModule, "");
  error = module.error();
  return nullptr;
}

displays::terminal::PixelPainterMaker pixelPainters() {
  return [](displays::terminal::Graphics,
            std::string& error) -> std::unique_ptr<displays::terminal::PixelPainter> {
    const LoadedModule module(kPixelsModule, "");
    error = module.error();
    return nullptr;
  };
}

}  // namespace app
