// SPDX-License-Identifier: MIT
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "displays/server_probe.h"

namespace displays {

namespace {

// A socket closed when it goes out of scope.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The addresses of `host`: "localhost" is the loopback's (RFC 6761: SSH's
// forwardings are "localhost:10"), a numeric address itself, any other name
// what the resolver says.
std::vector<sockaddr_storage> addressesOf(const std::string& host, int port) {
  std::vector<sockaddr_storage> out;
  auto add4 = [&](const in_addr& a) {
    sockaddr_storage s{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(s);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    v4.sin_addr = a;
    out.push_back(s);
  };
  auto add6 = [&](const in6_addr& a) {
    sockaddr_storage s{};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(s);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    v6.sin6_addr = a;
    out.push_back(s);
  };
  in_addr v4{};
  in6_addr v6{};
  if (host == "localhost") {
    v4.s_addr = htonl(INADDR_LOOPBACK);
    add4(v4);
    add6(in6addr_loopback);
  } else if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    add4(v4);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    add6(v6);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
      for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof s));
        out.push_back(s);
      }
      freeaddrinfo(found);
    }
  }
  return out;
}

// Whether one of `addresses` accepts a TCP connection within `timeoutMs`
// (all of them together).
bool tcpListens(const std::vector<sockaddr_storage>& addresses, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (const sockaddr_storage& address : addresses) {
    const socklen_t length =
        address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const Socket s(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) continue;
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    if (errno != EINPROGRESS) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{s.fd(), POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return true;
  }
  return false;
}

}  // namespace

bool localSocketListens(const std::string& path, bool abstract) {
  sockaddr_un address{};
  const std::size_t room = sizeof address.sun_path - (abstract ? 1 : 0);
  if (path.empty() || path.size() >= room) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                                  1);  // the terminating or the leading NUL
  const Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return false;
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  return errno == EAGAIN;
}

struct XServerProbe::TcpAddresses {
  std::vector<sockaddr_storage> addresses;
};

XServerProbe::XServerProbe(const XServerAddress& address) : socketPath_(address.socketPath) {
  if (socketPath_.empty()) {
    tcp_ = std::make_unique<TcpAddresses>(TcpAddresses{addressesOf(address.host, address.port)});
  }
}

XServerProbe::~XServerProbe() = default;

bool XServerProbe::listens(int tcpTimeoutMs) const {
  if (tcp_) return tcpListens(tcp_->addresses, tcpTimeoutMs);
  return localSocketListens(socketPath_, false) ||
         (socketPath_.starts_with(kXSocketFolder) && localSocketListens(socketPath_, true));
}

}  // namespace displays
