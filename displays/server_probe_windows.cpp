// SPDX-License-Identifier: MIT
// Windows has no X server nor Wayland socket to find: the window there is
// the system's own, there whenever the session is the user's
// (app/desktop_windows.cpp), so no probe ever finds one listening.
#include "displays/server_probe.h"

namespace displays {

struct XServerProbe::TcpAddresses {};

bool localSocketListens(const std::string&, bool) { return false; }

XServerProbe::XServerProbe(const XServerAddress&) {}

XServerProbe::~XServerProbe() = default;

bool XServerProbe::listens(int) const { return false; }

}  // namespace displays
