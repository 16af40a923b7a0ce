// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "displays/output.h"
#include "displays/output_ending.h"
#include "displays/signals.h"

namespace displays {

namespace {

// A non-blocking output that is full: waits until it takes bytes again,
// or a signal is noted.
void waitWritable(int fd) {
  int timeoutMs = -1;
  if (signals::pendingEnd() != 0) {
    const std::int64_t left = handBackGraceLeftNs();
    timeoutMs = left > 0 ? static_cast<int>(left / 1'000'000) + 1 : 0;
  }
  pollfd waits[2] = {{fd, POLLOUT, 0}, {signals::wakeFd(), POLLIN, 0}};
  const int n = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, timeoutMs);
  // The wake-up only makes the caller look at the notes; those who act on
  // them look at the notes, not at the pipe.
  if (n > 0 && waits[1].fd >= 0 && (waits[1].revents & POLLIN) != 0) signals::drainWake();
}

}  // namespace

WriteResult writeAll(int fd, bool terminal, std::string_view bytes, WriteMode mode) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (leaveForEnding(mode)) return {WriteEnd::kEnding, 0};
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    switch (errno) {
      case EINTR:
        break;  // a signal: look at the notes, then go on
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        // A non-blocking output that is full is not a closed one.
        waitWritable(fd);
        break;
      case EPIPE:
      case ECONNRESET:  // a socket whose other end has gone
        return {WriteEnd::kClosed, 0};
      case EIO:
        if (terminal) return {WriteEnd::kClosed, 0};
        return {WriteEnd::kFailed, EIO};
      default:
        return {WriteEnd::kFailed, errno};
    }
  }
  return {};
}

bool outputGone(int fd) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace displays
