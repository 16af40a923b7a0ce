// SPDX-License-Identifier: MIT
// Pipes for the end-to-end tests: a pipe whose ends close with it, a
// reader that takes a descriptor to its end (now or from a moment on, as a
// late reader), and a writer that feeds one (and closes it, as a producer
// that is done) without the test waiting on it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

// A pipe whose ends close with it.
struct Pipe {
  int read = -1;
  int write = -1;
  explicit Pipe(int flags = 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | flags) != 0) throw std::runtime_error("pipe");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Reads a descriptor to its end on a thread of its own.
class Drain {
 public:
  explicit Drain(int fd, int delayMs = 0)
      : thread_([this, fd, delayMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
          char buffer[65536];
          for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
              if (errno == EAGAIN || errno == EINTR) continue;
              break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            bytes_.append(buffer, static_cast<std::size_t>(n));
          }
        }) {}
  ~Drain() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for the end of the input and returns all of it.
  std::string all() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  std::thread thread_;
};

// Writes `bytes` to a descriptor on a thread of its own, then closes it
// unless told to keep it open.
class Feed {
 public:
  Feed(int fd, std::string bytes, bool close)
      : thread_([fd, close, bytes = std::move(bytes)] {
          for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
          }
          if (close) ::close(fd);
        }) {}
  ~Feed() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace testing_support
