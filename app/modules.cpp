#include "app/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace app {

namespace {

// The modules' folder seen from the programs' folder once installed (set
// by CMakeLists.txt).
#ifndef ORBIT_MODULE_DIR_FROM_BIN
#define ORBIT_MODULE_DIR_FROM_BIN "../lib/orbfine/modules"
#endif

constexpr char kWindowModule[] = "orbit-window.so";
constexpr char kPngModule[] = "orbit-png.so";

using InterfaceFn = int (*)();
using OpenWindowFn = displays::window::Window* (*)(const displays::window::WindowSettings*,
                                                  std::string*);
using PngWriterFn = displays::picture::ScreenPngWriter (*)();

std::string programPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// A loaded module, or why it could not be loaded.
struct Module {
  void* handle = nullptr;
  std::string error;
  bool tried = false;
};

Module load(std::string_view fileName) {
  Module module;
  module.tried = true;
  std::string tried;
  for (const std::string& candidate : moduleCandidates(programPath(), fileName)) {
    if (access(candidate.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + candidate;
      continue;
    }
    // RTLD_NOW: a module that does not fit the program fails here, not
    // in the middle of a run.
    module.handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) module.error = dlerror();
    return module;
  }
  module.error = std::string(fileName) + " not found (looked for " + tried + ")";
  return module;
}

// The module's entry point `name`, or nullptr with `error` set.
void* entry(const Module& module, const char* name, std::string& error) {
  if (module.handle == nullptr) {
    error = module.error;
    return nullptr;
  }
  void* found = dlsym(module.handle, name);
  if (found == nullptr) error = std::string("no ") + name + " in the module";
  return found;
}

}  // namespace

std::vector<std::string> moduleCandidates(const std::string& programPath,
                                          std::string_view fileName) {
  const std::size_t slash = programPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  const std::string name(fileName);
  return {folder + "/" + name, folder + "/" ORBIT_MODULE_DIR_FROM_BIN "/" + name};
}

// The window's module: loaded for a window to open, and kept while one is
// open (its code runs until the very end). When none opens (a server that
// listens but will not serve, a driver that does not start) it is
// unloaded again, SDL and the desktop's libraries with it, so that the
// terminal that serves instead carries none of them.
void unload(Module& module) {
  if (module.handle != nullptr) dlclose(module.handle);
  module = Module{};
}

std::unique_ptr<displays::window::Window> openWindow(const displays::window::WindowSettings& settings,
                                                    std::string& error, bool& moduleMissing) {
  static Module module;
  if (!module.tried) module = load(kWindowModule);
  std::string why;
  const auto interface =
      reinterpret_cast<InterfaceFn>(entry(module, "orbit_window_interface", why));
  const auto open = reinterpret_cast<OpenWindowFn>(entry(module, "orbit_window_open", why));
  if (interface != nullptr && open != nullptr && interface() != displays::window::kModuleInterface) {
    why = std::string(kWindowModule) + " was built from other sources than this program";
  }
  moduleMissing = !why.empty();
  if (moduleMissing) {
    error = "cannot load the window: " + why;
    unload(module);
    return nullptr;
  }
  std::unique_ptr<displays::window::Window> window(open(&settings, &error));
  if (!window) unload(module);
  return window;
}

displays::picture::ScreenPngWriter pngWriter(std::string& error) {
  // Kept for the life of the process: the writer it gives is called at
  // every picture.
  static const Module module = load(kPngModule);
  std::string why;
  const auto writer = reinterpret_cast<PngWriterFn>(entry(module, "orbit_png_writer", why));
  if (writer == nullptr) {
    error = "cannot load the PNG writer: " + why;
    return nullptr;
  }
  return writer();
}

}  // namespace app
