// SPDX-License-Identifier: MIT
// Windows has no wait on a pipe, the console and a signal at once (and
// wine's pipes cannot even be peeked at), and a blocking read there is not
// interrupted by CTRL+C. So standard input is read by a thread of its own,
// started at the first wait, into a buffer the waits and reads take from;
// a wait looks at the signals' notes every few milliseconds, so that
// CTRL+C or the console closed ends it at once. The thread blocks in its
// read until the process ends, which ends it too.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "displays/input_wait.h"
#include "displays/signals.h"

namespace displays {

namespace {

// How often a wait looks at the notes of the signals.
constexpr std::chrono::milliseconds kLookEvery{10};
// The reader reads ahead this much at most.
constexpr std::size_t kReadAhead = 65536;

// The thread that reads one descriptor, and what it has read.
struct Reader {
  int fd = -1;
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;  // read and not yet taken
  bool ended = false;
  int error = 0;  // errno of a read that failed, after `bytes`

  bool ready() const { return !bytes.empty() || ended || error != 0; }

  void run() {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    char chunk[16384];
    for (;;) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return bytes.size() < kReadAhead; });
      }
      DWORD read = 0;
      const bool ok = handle != INVALID_HANDLE_VALUE &&
                      ReadFile(handle, chunk, sizeof chunk, &read, nullptr) != 0;
      const DWORD failure = ok ? 0 : GetLastError();
      std::lock_guard lock(mutex);
      if (ok && read > 0) {
        bytes.append(chunk, read);
      } else if (ok || failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
        ended = true;  // the end of a file, or the writer of a pipe has gone
      } else if (failure == ERROR_OPERATION_ABORTED) {
        continue;  // cancelled (signals_windows.cpp cancels the main thread's only)
      } else {
        error = handle == INVALID_HANDLE_VALUE || failure == ERROR_ACCESS_DENIED ? EBADF : EIO;
      }
      changed.notify_all();
      if (ended || error != 0) return;
    }
  }
};

// The reader of `fd`, started at its first use. Never destroyed: its
// thread may still be blocked in a read when the process ends.
Reader& readerOf(int fd) {
  static Reader* reader = nullptr;
  if (reader == nullptr) {
    reader = new Reader;
    reader->fd = fd;
    std::thread([r = reader] { r->run(); }).detach();
  }
  return *reader;
}

}  // namespace

InputWait waitForInput(int fd, int timeoutMs) {
  Reader& reader = readerOf(fd);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    signals::throwIfPending();
    {
      std::unique_lock lock(reader.mutex);
      if (reader.changed.wait_for(lock, kLookEvery, [&reader] { return reader.ready(); })) {
        return InputWait::kReady;
      }
    }
    if (timeoutMs >= 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
      return InputWait::kTimedOut;
    }
  }
}

long readInput(int fd, char* into, std::size_t size) {
  Reader& reader = readerOf(fd);
  std::unique_lock lock(reader.mutex);
  reader.changed.wait(lock, [&reader] { return reader.ready(); });
  if (!reader.bytes.empty()) {
    const std::size_t n = std::min(size, reader.bytes.size());
    std::memcpy(into, reader.bytes.data(), n);
    reader.bytes.erase(0, n);
    reader.changed.notify_all();
    return static_cast<long>(n);
  }
  if (reader.error != 0) {
    errno = reader.error;
    return -1;
  }
  return 0;
}

}  // namespace displays
