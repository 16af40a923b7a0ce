// SPDX-License-Identifier: MIT
#include "app/desktop.h"
#include "app/graphical_server.h"
#include "displays/environment.h"

namespace app {

bool desktopThere() { return graphicalServerListens(DesktopEnvironment::ofProcess()); }

bool desktopNamed(std::string& why) {
  if (displays::envSet("DISPLAY") || displays::envSet("WAYLAND_DISPLAY")) return true;
  why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  return false;
}

bool consoleOfItsOwn() { return false; }

void leaveOwnConsole() {}

}  // namespace app
