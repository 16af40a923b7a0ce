// SPDX-License-Identifier: MIT
// Writing a display's bytes to its output, all of them, whatever the
// output does: a non-blocking descriptor that is full for a while (waited
// for, nothing lost), a signal in the middle of a write, a reader that has
// gone, a device that fails.
#pragma once

#include <string_view>

namespace displays {

enum class WriteEnd {
  kDone,    // everything was written
  kClosed,  // nobody reads any more: EPIPE, ECONNRESET, or EIO on a terminal (hung up)
  kFailed,  // any other error, e.g. ENOSPC on a full disk
  kEnding,  // an ending signal was noted, and the write was left (see below)
};

struct WriteResult {
  WriteEnd end = WriteEnd::kDone;
  int error = 0;  // errno, for kFailed
};

enum class WriteMode {
  // A frame: left at once when an ending signal is noted, so that the run
  // ends even while the reader stalls.
  kFrame,
  // The hand-back of a terminal: goes on after an ending signal, but only
  // for a short while after it was noted, then is left.
  kHandBack,
};

// Writes `bytes` to `fd`. `terminal`: the descriptor is a terminal, whose
// EIO means a hang-up.
WriteResult writeAll(int fd, bool terminal, std::string_view bytes, WriteMode mode);

// Whether the reader of `fd` is known to have gone (a pipe closed at its
// other end, a hang-up) while nothing is being written: a look that does
// not wait.
bool outputGone(int fd);

}  // namespace displays
