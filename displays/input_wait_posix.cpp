// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "displays/input_wait.h"
#include "displays/signals.h"

namespace displays {

InputWait waitForInput(int fd, int timeoutMs) {
  for (;;) {
    // Wait for input or for a signal's wake-up, so that a signal that
    // came just before the wait still ends it.
    signals::throwIfPending();
    pollfd waits[2] = {{fd, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0 && errno != EINTR) return InputWait::kFailed;
    if (ready == 0) return InputWait::kTimedOut;
    if (ready < 0 || (waits[1].fd >= 0 && (waits[1].revents & POLLIN))) {
      signals::drainWake();
      signals::throwIfPending();
      if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    return InputWait::kReady;
  }
}

long readInput(int fd, char* into, std::size_t size) { return ::read(fd, into, size); }

}  // namespace displays
