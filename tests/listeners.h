// SPDX-License-Identifier: MIT
// Sockets that listen where a desktop's server would: a TCP port on the
// loopback at 6000 + a display number, or a local socket (in the file
// system or in Linux's abstract namespace). What connects is accepted and
// closed at once, as by a server that will not serve (an SSH forwarding
// whose desktop has gone).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

class Listener {
 public:
  // TCP on 127.0.0.1 at the first free port from 6000 + `firstDisplay`.
  static Listener tcp(int firstDisplay) {
    for (int display = firstDisplay; display < firstDisplay + 500; ++display) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
          ::listen(fd, 16) == 0) {
        return Listener(fd, display);
      }
      ::close(fd);
    }
    throw std::runtime_error("no free TCP port for a listener");
  }
  // A local socket at `path`, or in the abstract namespace by that name.
  static Listener local(const std::string& path, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      throw std::runtime_error("cannot listen at " + path);
    }
    return Listener(fd, -1);
  }

  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { close(); }

  // The display number of a TCP listener.
  int display() const { return display_; }
  // Stops listening (a local socket's file stays, as a dead server's does).
  void close() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Made only as the factories' results (no copy, no move: the thread
  // that accepts holds `this`).
  Listener(int fd, int display) : fd_(fd), display_(display) {
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) {
          const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) ::close(c);
        }
      }
    });
  }

  int fd_;
  int display_;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
};

}  // namespace testing_support
