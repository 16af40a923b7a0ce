// SPDX-License-Identifier: MIT
// The project's modules, loaded at run time: the window (SDL) only when
// the window is wanted, the PNG writer (libpng) at the first picture. A
// run in the terminal or as a transcript so loads neither library.
//
// They are loaded from one folder only: the install's lib/orbfine/modules
// beside the program's bin folder (the programs in the build tree: the
// build tree, where they are made), never from the program's own folder
// wherever a copy of it lies. A module is loaded only when it and its
// folder belong to root or to the user the program runs as and nobody
// else can write to them (a group of the owner's own aside); otherwise
// the feature is missing, and what is said tells why.
//
// On Windows nothing is loaded: the three are linked into the programs
// (modules_windows.cpp), and only the entry points below are given.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/picture/png.h"
#include "displays/terminal/pixel_painter.h"
#include "displays/window/window_module.h"

namespace app {

// One of the modules: its file, what the program cannot do without it
// (as "cannot load the PNG writer: ..." says), the entry point that tells
// the number of the interface it was built with and the program's own
// number, and its entry point.
struct ModuleKind {
  const char* file;
  const char* feature;
  const char* interfaceEntry;
  int interface;
  const char* entry;
};
extern const ModuleKind kWindowModule;
extern const ModuleKind kPngModule;
extern const ModuleKind kPixelsModule;

// A module of `kind` loaded from `folder` (as the module folder's rules
// say, see above): its entry point once the module is found, trusted and
// loaded, and built with the program's interface; otherwise none, and
// what the program says ("cannot load the PNG writer: orbit-png.so was
// built from other sources than this program"). Loaded until unload().
class LoadedModule {
 public:
  LoadedModule(const ModuleKind& kind, const std::string& folder);
  void* entry() const { return entry_; }
  const std::string& error() const { return error_; }
  void unload();

 private:
  void* handle_ = nullptr;
  int fd_ = -1;
  void* entry_ = nullptr;
  std::string error_;
};

// The folder the modules of the program at `programPath` are loaded
// from: `buildFolder` when the program lies in it (a program of the build
// tree), else the install's module folder seen from the program's own.
std::string moduleFolder(const std::string& programPath, const std::string& buildFolder);

// Opens the window through its module (loaded on the first call and kept
// for the life of the process once a window opened; unloaded again when
// none does). Returns nullptr with `error` set when the module cannot be
// found or loaded (`moduleMissing` set) or the window cannot open
// (`moduleMissing` clear).
std::unique_ptr<displays::window::Window> openWindow(
    const displays::window::WindowSettings& settings, std::string& error, bool& moduleMissing);

// The screen's PNG writer from its module (loaded on the first call);
// nullptr with `error` set when the module cannot be loaded.
displays::picture::ScreenPngWriter pngWriter(std::string& error);

// The terminal's pixel painters from their module (loaded at the first
// painter a terminal asks for, so a run in braille loads nothing).
displays::terminal::PixelPainterMaker pixelPainters();

}  // namespace app
