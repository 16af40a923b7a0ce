// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/elf_extents.h"
#include "app/modules.h"
#include "generated/module_interfaces.h"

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

// Why the module file `fd` (`st`, at `path`) may not be loaded for want
// of its end (see elf_extents.h), or "".
std::string cutShort(int fd, const struct stat& st, const std::string& path) {
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t wanted = elfSizeWanted(size, [fd](std::uint64_t offset, void* into,
                                                        std::size_t length) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::pread(fd, into, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
  });
  if (wanted == 0) return "";
  return path + " is cut short: " + std::to_string(size) + " of its " + std::to_string(wanted) +
         " bytes";
}

// Opens `name` from `folder`, after looking at the very folder and file
// it loads (through their descriptors, so that nothing can be swapped in
// between): its handle (its descriptor in `descriptor`), or nullptr with
// `error` set. It is loaded through its descriptor, which stays open as long as the module
// is: the loader knows a module by the name it was opened by
// (/proc/self/fd/N), and another module must not come by the same name.
void* load(const std::string& name, const std::string& folder, int& descriptor,
           std::string& error) {
  const std::string path = folder + "/" + name;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error =
        errno == ENOENT ? name + " not found in " + folder : folder + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(dir, &st) != 0 || !(error = distrust(st, folder)).empty()) {
    if (error.empty()) error = folder + ": " + std::strerror(errno);
    ::close(dir);
    return nullptr;
  }
  // Without blocking: a FIFO in the module's place would hold the open
  // until someone writes to it. Only a regular file is read on.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int openError = errno;
  ::close(dir);
  if (fd < 0) {
    error = openError == ENOENT  ? name + " not found in " + folder
            : openError == ELOOP ? path + " is a symlink"
                                 : path + ": " + std::strerror(openError);
    return nullptr;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is no file";
  } else {
    error = distrust(st, path);
  }
  if (error.empty()) error = cutShort(fd, st, path);
  void* handle = nullptr;
  if (error.empty()) {
    // RTLD_NOW: a module that does not fit the program fails here, not
    // in the middle of a run.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) error = path + ": " + dlerror();
  }
  if (handle != nullptr) {
    descriptor = fd;
  } else {
    ::close(fd);
  }
  return handle;
}

// The module folder of this program.
std::string programsModuleFolder() { return moduleFolder(programPath(), buildFolder()); }

}  // namespace

const ModuleKind kWindowModule{"orbit-window.so", "the window", "orbit_window_interface",
                               module_interfaces::kWindowInterface, "orbit_window_open"};
const ModuleKind kPngModule{"orbit-png.so", "the PNG writer", "orbit_png_interface",
                            module_interfaces::kPngInterface, "orbit_png_writer"};
const ModuleKind kPixelsModule{"orbit-pixels.so", "the terminal's pixels", "orbit_pixels_interface",
                               module_interfaces::kPixelsInterface, "orbit_pixels_painter"};

LoadedModule::LoadedModule(const ModuleKind& kind, const std::string& folder) {
  std::string why;
  handle_ = load(kind.file, folder, fd_, why);
  void* interface = nullptr;
  if (handle_ != nullptr) {
    // Both looked up: the last one missing is the one named.
    interface = dlsym(handle_, kind.interfaceEntry);
    if (interface == nullptr) why = std::string("no ") + kind.interfaceEntry + " in the module";
    entry_ = dlsym(handle_, kind.entry);
    if (entry_ == nullptr) why = std::string("no ") + kind.entry + " in the module";
  }
  if (why.empty() && interface != nullptr &&
      reinterpret_cast<int (*)()>(interface)() != kind.interface) {
    why = std::string(kind.file) + " was built from other sources than this program";
  }
  if (!why.empty()) {
    error_ = std::string("cannot load ") + kind.feature + ": " + why;
    entry_ = nullptr;
  }
}

void LoadedModule::unload() {
  if (handle_ != nullptr) dlclose(handle_);
  if (fd_ >= 0) ::close(fd_);
  handle_ = nullptr;
  fd_ = -1;
  entry_ = nullptr;
}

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
std::unique_ptr<displays::window::Window> openWindow(
    const displays::window::WindowSettings& settings, std::string& error, bool& moduleMissing) {
  static std::optional<LoadedModule> module;
  if (!module) module.emplace(kWindowModule, programsModuleFolder());
  const auto open = reinterpret_cast<OpenWindowFn>(module->entry());
  moduleMissing = open == nullptr;
  if (moduleMissing) error = module->error();
  std::unique_ptr<displays::window::Window> window(moduleMissing ? nullptr
                                                                 : open(&settings, &error));
  if (!window) {
    // Loaded afresh at the next call.
    module->unload();
    module.reset();
  }
  return window;
}

displays::picture::ScreenPngWriter pngWriter(std::string& error) {
  // Kept for the life of the process: the writer it gives is called at
  // every picture.
  static const LoadedModule module(kPngModule, programsModuleFolder());
  const auto writer = reinterpret_cast<PngWriterFn>(module.entry());
  if (writer == nullptr) {
    error = module.error();
    return nullptr;
  }
  return writer();
}

displays::terminal::PixelPainterMaker pixelPainters() {
  return [](displays::terminal::Graphics graphics,
            std::string& error) -> std::unique_ptr<displays::terminal::PixelPainter> {
    static const LoadedModule module(kPixelsModule, programsModuleFolder());
    const auto make = reinterpret_cast<PainterFn>(module.entry());
    if (make == nullptr) {
      error = module.error();
      return nullptr;
    }
    return std::unique_ptr<displays::terminal::PixelPainter>(make(static_cast<int>(graphics)));
  };
}

}  // namespace app
