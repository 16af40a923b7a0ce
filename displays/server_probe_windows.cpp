// SPDX-License-Identifier: MIT
// Windows has no X server nor Wayland socket to find: the window there
// will be the system's own (not built yet), so no probe ever finds one
// listening.
#include "displays/server_probe.h"

namespace displays {

struct XServerProbe::TcpAddresses {};

bool localSocketListens(const std::string&, bool) { return false; }

XServerProbe::XServerProbe(const XServerAddress&) {}

XServerProbe::~XServerProbe() = default;

bool XServerProbe::listens(int) const { return false; }

}  // namespace displays
