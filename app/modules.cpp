// SPDX-License-Identifier: MIT
#include "app/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace app {

namespace {

// The modules' folder seen from the programs' folder once installed, and
// the build tree's own (set by CMakeLists.txt).
#ifndef ORBIT_MODULE_DIR_FROM_BIN
#define ORBIT_MODULE_DIR_FROM_BIN "../lib/orbfine/modules"
#endif
#ifndef ORBIT_BUILD_MODULE_DIR
#define ORBIT_BUILD_MODULE_DIR ""
#endif

constexpr char kWindowModule[] = "orbit-window.so";
constexpr char kPngModule[] = "orbit-png.so";
constexpr char kPixelsModule[] = "orbit-pixels.so";

using InterfaceFn = int (*)();
using OpenWindowFn = displays::window::Window* (*)(const displays::window::WindowSettings*,
                                                  std::string*);
using PngWriterFn = displays::picture::ScreenPngWriter (*)();
using PainterFn = displays::terminal::PixelPainter* (*)(int);

std::string programPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The build tree's folder as the kernel names it (the program's own path
// has its symlinks resolved), or "" outside the build.
std::string buildFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(
      ORBIT_BUILD_MODULE_DIR[0] != '\0' ? ORBIT_BUILD_MODULE_DIR : "/-", error);
  return error ? std::string() : folder.string();
}

// Whether a group-writable file of `owner` lets only the owner write: the
// group is the owner's own (a user private group, as Debian and Ubuntu
// give every user), with nobody else in it.
bool groupIsTheOwnersOwn(uid_t owner, gid_t gid) {
  const passwd* user = getpwuid(owner);
  if (user == nullptr || user->pw_gid != gid) return false;
  const group* g = getgrgid(gid);
  if (g == nullptr) return false;
  for (char** member = g->gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  }
  return true;
}

// Why what `st` describes (the module at `path`, or its folder) may not
// be trusted with the program's code, or "" when it may.
std::string distrust(const struct stat& st, const std::string& path) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return path + " belongs to user " + std::to_string(st.st_uid) +
           ", neither root nor the one who runs the program";
  }
  if ((st.st_mode & S_IWOTH) != 0 ||
      ((st.st_mode & S_IWGRP) != 0 && !groupIsTheOwnersOwn(st.st_uid, st.st_gid))) {
    return path + " can be written by others";
  }
  return "";
}

// A loaded module, or why it could not be loaded. It is loaded through
// its descriptor, which stays open as long as the module is: the loader
// knows a module by the name it was opened by (/proc/self/fd/N), and
// another module must not come by the same name.
struct Module {
  void* handle = nullptr;
  int fd = -1;
  std::string error;
  bool tried = false;
};

// Loads `fileName` from the module folder, after looking at the very
// folder and file it loads (through their descriptors, so that nothing
// can be swapped in between).
Module load(std::string_view fileName) {
  Module module;
  module.tried = true;
  const std::string name(fileName);
  const std::string folder = moduleFolder(programPath(), buildFolder());
  const std::string path = folder + "/" + name;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    module.error =
        errno == ENOENT ? name + " not found in " + folder : folder + ": " + std::strerror(errno);
    return module;
  }
  struct stat st {};
  if (fstat(dir, &st) != 0 || !(module.error = distrust(st, folder)).empty()) {
    if (module.error.empty()) module.error = folder + ": " + std::strerror(errno);
    ::close(dir);
    return module;
  }
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  ::close(dir);
  if (fd < 0) {
    module.error = openError == ENOENT  ? name + " not found in " + folder
                   : openError == ELOOP ? path + " is a symlink"
                                        : path + ": " + std::strerror(openError);
    return module;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    module.error = path + " is no file";
  } else {
    module.error = distrust(st, path);
  }
  if (module.error.empty()) {
    // RTLD_NOW: a module that does not fit the program fails here, not
    // in the middle of a run.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    module.handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) module.error = path + ": " + dlerror();
  }
  if (module.handle != nullptr) {
    module.fd = fd;
  } else {
    ::close(fd);
  }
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

std::string moduleFolder(const std::string& programPath, const std::string& buildFolder) {
  const std::size_t slash = programPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  if (!buildFolder.empty() && folder == buildFolder) return buildFolder;
  std::string installed =
      std::filesystem::path(folder + "/" ORBIT_MODULE_DIR_FROM_BIN).lexically_normal().string();
  while (installed.size() > 1 && installed.back() == '/') installed.pop_back();
  return installed;
}

// The window's module: loaded for a window to open, and kept while one is
// open (its code runs until the very end). When none opens (a server that
// listens but will not serve, a driver that does not start) it is
// unloaded again, SDL and the desktop's libraries with it (as far as they
// let themselves be), so that the terminal that serves instead carries
// none of them.
static void unload(Module& module) {
  if (module.handle != nullptr) dlclose(module.handle);
  if (module.fd >= 0) ::close(module.fd);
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
  const auto interface = reinterpret_cast<InterfaceFn>(entry(module, "orbit_png_interface", why));
  const auto writer = reinterpret_cast<PngWriterFn>(entry(module, "orbit_png_writer", why));
  if (interface != nullptr && writer != nullptr &&
      interface() != displays::picture::kPngModuleInterface) {
    why = std::string(kPngModule) + " was built from other sources than this program";
  }
  if (!why.empty()) {
    error = "cannot load the PNG writer: " + why;
    return nullptr;
  }
  return writer();
}

displays::terminal::PixelPainterMaker pixelPainters() {
  return [](displays::terminal::Graphics graphics, std::string& error)
             -> std::unique_ptr<displays::terminal::PixelPainter> {
    static const Module module = load(kPixelsModule);
    std::string why;
    const auto interface =
        reinterpret_cast<InterfaceFn>(entry(module, "orbit_pixels_interface", why));
    const auto make = reinterpret_cast<PainterFn>(entry(module, "orbit_pixels_painter", why));
    if (interface != nullptr && make != nullptr &&
        interface() != displays::terminal::kPixelsModuleInterface) {
      why = std::string(kPixelsModule) + " was built from other sources than this program";
    }
    if (!why.empty()) {
      error = "cannot load the terminal's pixels: " + why;
      return nullptr;
    }
    return std::unique_ptr<displays::terminal::PixelPainter>(make(static_cast<int>(graphics)));
  };
}

}  // namespace app
