// SPDX-License-Identifier: MIT
// The Windows desktop: SDL's windows driver, which needs no name of a
// server; windows have no class a desktop entry names, and SDL's video
// prints nothing there while it starts.
#include <algorithm>
#include <string_view>

#include "displays/environment.h"
#include "displays/window/desktop_video.h"

namespace displays::window {

namespace {

constexpr std::string_view kDriver = "windows";

}  // namespace

bool desktopNamed() { return true; }

std::vector<std::string> desktopDrivers() {
  const char* const forced = envValue("SDL_VIDEODRIVER");
  if (forced == nullptr) return {std::string(kDriver)};
  const std::string_view named = forced;
  for (std::size_t at = 0; at <= named.size();) {
    const std::size_t comma = std::min(named.find(',', at), named.size());
    if (named.substr(at, comma - at) == kDriver) return {std::string(kDriver)};
    at = comma + 1;
  }
  return {};
}

void setDesktopWindowClass(const std::string&) {}

QuietStandardError::QuietStandardError() = default;

QuietStandardError::~QuietStandardError() = default;

}  // namespace displays::window
