// The project's modules, loaded at run time from beside the program (in
// the build) or from the install's lib/orbfine/modules: the window (SDL)
// only when the window is wanted, the PNG writer (libpng) at the first
// picture. A run in the terminal or as a transcript so loads neither
// library.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "displays/picture/png.h"
#include "displays/window/window_module.h"

namespace app {

// Where a module file is looked for, in order, for a program at
// `programPath`.
std::vector<std::string> moduleCandidates(const std::string& programPath,
                                          std::string_view fileName);

// Opens the window through its module (loaded on the first call and kept
// for the life of the process once a window opened; unloaded again when
// none does). Returns nullptr with `error` set when the module cannot be
// found or loaded (`moduleMissing` set) or the window cannot open
// (`moduleMissing` clear).
std::unique_ptr<displays::window::Window> openWindow(const displays::window::WindowSettings& settings,
                                                    std::string& error, bool& moduleMissing);

// The screen's PNG writer from its module (loaded on the first call);
// nullptr with `error` set when the module cannot be loaded.
displays::picture::ScreenPngWriter pngWriter(std::string& error);

}  // namespace app
