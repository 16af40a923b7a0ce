// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "displays/environment.h"
#include "displays/window/desktop_video.h"

namespace displays::window {

namespace {

// Whether `driver` is a desktop's driver whose desktop is named.
bool usable(std::string_view driver) {
  return (driver == "x11" && envSet("DISPLAY")) ||
         (driver == "wayland" && envSet("WAYLAND_DISPLAY"));
}

}  // namespace

bool desktopNamed() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

std::vector<std::string> desktopDrivers() {
  std::vector<std::string> drivers;
  const char* const forced = envValue("SDL_VIDEODRIVER");
  if (forced == nullptr) {
    for (const char* driver : {"x11", "wayland"}) {
      if (usable(driver)) drivers.emplace_back(driver);
    }
    return drivers;
  }
  const std::string_view named = forced;
  for (std::size_t at = 0; at <= named.size();) {
    const std::size_t comma = std::min(named.find(',', at), named.size());
    const std::string_view driver = named.substr(at, comma - at);
    if (usable(driver)) drivers.emplace_back(driver);
    at = comma + 1;
  }
  return drivers;
}

// SDL 2.26 reads the class from the environment when its video starts
// (newer versions read hints of the same names, which fall back on the
// environment).
void setDesktopWindowClass(const std::string& windowClass) {
  if (windowClass.empty()) return;
  setenv("SDL_VIDEO_X11_WMCLASS", windowClass.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass.c_str(), 0);
}

QuietStandardError::QuietStandardError() : saved_(dup(STDERR_FILENO)) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
}

}  // namespace displays::window
