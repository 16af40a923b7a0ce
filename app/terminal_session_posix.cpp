// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <cstring>

#include "app/terminal_session.h"

namespace app {

bool terminalDisplayAvailable(std::string&) { return true; }

bool terminalPlacesItsCursor() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

}  // namespace app
