// SPDX-License-Identifier: MIT
// Waiting for redirected input and reading it: the platform's part of the
// line keyboard (displays/line_keyboard.h).
#pragma once

#include <cstddef>

namespace displays {

enum class InputWait {
  kReady,     // input, its end or an error is there to be read
  kTimedOut,  // nothing came within the time given
  kFailed,    // the input cannot be waited on: taken as its end
};

// Waits until `fd` has something to read or `timeoutMs` has passed (-1:
// no limit). An ending signal noted before or during the wait throws
// SignalEnd (signals::throwIfPending). Where the platform cannot wait on
// its input and a signal at once (Windows), a thread of its own reads the
// input ahead (input_wait_windows.cpp).
InputWait waitForInput(int fd, int timeoutMs);

// Reads at most `size` bytes of `fd` into `into`: how many, 0 at the end
// of input, or -1 with errno set (EINTR or EAGAIN: try again).
long readInput(int fd, char* into, std::size_t size);

}  // namespace displays
