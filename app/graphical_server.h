// SPDX-License-Identifier: MIT
// Whether a desktop's server is there to show a window: something that
// listens where DISPLAY (an X server) or WAYLAND_DISPLAY (a Wayland
// compositor) points. Asked before the window module is loaded, so that a
// DISPLAY that names no running server (an SSH session's forwarding gone,
// a desktop's variable left in a container) costs a connection attempt,
// not SDL and its libraries. DISPLAY is read as the window reads it when
// its connection is lost (displays/x_display_name.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The socket of a Wayland compositor: WAYLAND_DISPLAY itself when it is a
// path, else its name in XDG_RUNTIME_DIR; nothing without either.
std::optional<std::string> waylandSocket(std::string_view waylandDisplay,
                                         std::string_view runtimeDir);

// The environment the question is asked of; nullptr for a variable that
// is not set.
struct DesktopEnvironment {
  const char* display = nullptr;         // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* runtimeDir = nullptr;      // XDG_RUNTIME_DIR
  static DesktopEnvironment ofProcess();
};

// Whether a connection to the X server or the Wayland compositor of
// `environment` is accepted (it is closed at once). A TCP host that does
// not answer within `tcpTimeoutMs` counts as none.
bool graphicalServerListens(const DesktopEnvironment& environment, int tcpTimeoutMs = 500);

}  // namespace app
