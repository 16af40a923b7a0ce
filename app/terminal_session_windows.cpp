// SPDX-License-Identifier: MIT
// The Windows console is a terminal that places its cursor where it takes
// virtual-terminal sequences (Windows 10 on, Windows Terminal, wine's
// console); TERM is seldom set there, so only TERM=dumb says otherwise.
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "app/terminal_session.h"

namespace app {

namespace {

bool isConsole(int fd, DWORD& mode) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool terminalDisplayAvailable(std::string&) { return true; }

bool terminalPlacesItsCursor() {
  const char* type = std::getenv("TERM");
  if (type != nullptr && std::strcmp(type, "dumb") == 0) return false;
  DWORD mode = 0;
  // Output elsewhere: the console serves only as the keyboard, and its key
  // events need no sequences.
  if (!isConsole(1, mode)) {
    DWORD inputMode = 0;
    return isConsole(0, inputMode);
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Tried and put back: an older console refuses the mode.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
  SetConsoleMode(handle, mode);
  return true;
}

}  // namespace app
