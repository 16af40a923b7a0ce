// SPDX-License-Identifier: MIT
// The X display name (DISPLAY) as X clients read it, and where the server
// it names listens. Read once for both who ask: the run, before it loads
// the window module (app/graphical_server.h), and the window, when its
// connection to the server is lost (displays/window/x_server_watch.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace displays {

// X servers listen on TCP port 6000 + the display number.
inline constexpr int kXTcpPortBase = 6000;
// Local X servers' sockets: this folder, "X" and the display number.
inline constexpr std::string_view kXSocketFolder = "/tmp/.X11-unix/X";

// Where an X server of a DISPLAY listens: a local socket (with Linux's
// abstract socket of the same name beside it), or a TCP port of a host.
struct XServerAddress {
  std::string socketPath;  // "/tmp/.X11-unix/X0"; empty for TCP
  std::string host;        // "localhost", "192.168.1.5", "::1"; empty for a local socket
  int port = 0;            // 6000 + the display number
};

// The address of `display` as X clients read it: [protocol/][host]:number
// [.screen], a host of "unix" (or none) meaning the local socket; a DISPLAY
// that begins with "/" is itself a socket's path. Nothing for a DISPLAY
// that is not of that form.
std::optional<XServerAddress> xServerAddress(std::string_view display);

}  // namespace displays
