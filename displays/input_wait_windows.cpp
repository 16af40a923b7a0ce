// SPDX-License-Identifier: MIT
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "displays/input_wait.h"
#include "displays/signals.h"

namespace displays {

// Windows has no wait on a pipe, a file and the console alike: the read
// waits, and an ending signal (CTRL+C, the console closed) cancels it
// (signals_windows.cpp), which it reports as EINTR. So no companion ever
// gets its turn here: the window that would be one is not built for
// Windows yet.
InputWait waitForInput(int, int) {
  signals::throwIfPending();
  return InputWait::kReady;
}

long readInput(int fd, char* into, std::size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD read = 0;
  const DWORD wanted = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
  if (ReadFile(handle, into, wanted, &read, nullptr)) return static_cast<long>(read);
  switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:  // the writer of a pipe has gone: its end
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_OPERATION_ABORTED:  // cancelled by an ending signal
      errno = EINTR;
      return -1;
    case ERROR_ACCESS_DENIED:  // open only for writing
      errno = EBADF;
      return -1;
    default:
      errno = EIO;
      return -1;
  }
}

}  // namespace displays
