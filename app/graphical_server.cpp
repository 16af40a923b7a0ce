// SPDX-License-Identifier: MIT
#include "app/graphical_server.h"

#include "displays/environment.h"
#include "displays/server_probe.h"
#include "displays/x_display_name.h"

namespace app {

std::optional<std::string> waylandSocket(std::string_view waylandDisplay,
                                         std::string_view runtimeDir) {
  if (waylandDisplay.empty()) return std::nullopt;
  if (waylandDisplay.front() == '/') return std::string(waylandDisplay);
  if (runtimeDir.empty()) return std::nullopt;
  std::string path(runtimeDir);
  if (path.back() != '/') path += '/';
  path += waylandDisplay;
  return path;
}

DesktopEnvironment DesktopEnvironment::ofProcess() {
  return DesktopEnvironment{displays::envValue("DISPLAY"), displays::envValue("WAYLAND_DISPLAY"),
                            displays::envValue("XDG_RUNTIME_DIR")};
}

bool graphicalServerListens(const DesktopEnvironment& environment, int tcpTimeoutMs) {
  if (environment.display != nullptr) {
    const std::optional<displays::XServerAddress> x = displays::xServerAddress(environment.display);
    if (x && displays::XServerProbe(*x).listens(tcpTimeoutMs)) return true;
  }
  if (environment.waylandDisplay != nullptr) {
    const std::optional<std::string> socket =
        waylandSocket(environment.waylandDisplay,
                      environment.runtimeDir != nullptr ? environment.runtimeDir : "");
    if (socket && displays::localSocketListens(*socket, false)) return true;
  }
  return false;
}

}  // namespace app
