// SPDX-License-Identifier: MIT
// The output writer on Windows: blocking writes (a pipe or a console
// there has no non-blocking mode), through the handle beneath the C
// library's descriptor, so that the system's own error tells a reader
// that has gone (a pipe closed at its other end, `| more` quit) from a
// device that fails.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "displays/output.h"
#include "displays/output_ending.h"

namespace displays {

namespace {

// The errno nearest to a system error of a write.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
      return EBADF;
    default:
      return EIO;
  }
}

}  // namespace

WriteResult writeAll(int fd, bool, std::string_view bytes, WriteMode mode) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return {WriteEnd::kFailed, EBADF};
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (leaveForEnding(mode)) return {WriteEnd::kEnding, 0};
    const std::size_t left = bytes.size() - done;
    const DWORD piece = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (WriteFile(handle, bytes.data() + done, piece, &written, nullptr)) {
      done += written;
      continue;
    }
    switch (const DWORD error = GetLastError()) {
      case ERROR_NO_DATA:             // a pipe whose reader has closed it
      case ERROR_BROKEN_PIPE:         // the same, seen by some writes
      case ERROR_PIPE_NOT_CONNECTED:  // the same under wine (a POSIX pipe's EPIPE)
        return {WriteEnd::kClosed, 0};
      case ERROR_OPERATION_ABORTED:
        break;  // cancelled by an ending signal: look at the notes, then go on
      default:
        return {WriteEnd::kFailed, errnoOf(error)};
    }
  }
  return {};
}

// A pipe that nobody reads any more shows only when written to.
bool outputGone(int) { return false; }

}  // namespace displays
