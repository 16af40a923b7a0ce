// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "app/desktop.h"

namespace app {

namespace {

// Whether the process's window station is one a user sees (WinSta0 of an
// interactive session), not a service's.
bool interactiveSession() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (station == nullptr ||
      !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return false;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool desktopThere() { return interactiveSession(); }

bool desktopNamed(std::string& why) {
  if (interactiveSession()) return true;
  why = "this session has no desktop";
  return false;
}

// The processes that share the console: the program alone when Windows
// made the console for it.
bool consoleOfItsOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void leaveOwnConsole() {
  FreeConsole();
  // The standard descriptors led to the console: now to NUL, so that
  // nothing is read from or written to a handle that has gone.
  for (int fd = 0; fd <= 2; ++fd) {
    const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null >= 0 && null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

}  // namespace app
