// SPDX-License-Identifier: MIT
#include "app/graphical_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netdb.h>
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

#include "displays/environment.h"

namespace app {

namespace {

// X servers listen on TCP port 6000 + the display number.
constexpr int kXTcpBase = 6000;
// Local X servers' sockets: this folder, "X" and the display number.
constexpr std::string_view kXSocketFolder = "/tmp/.X11-unix/X";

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

// Whether a local stream socket accepts a connection: at `path` in the
// file system, or in Linux's abstract namespace under the same name. A
// full backlog (EAGAIN) still means a server is there.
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

// The addresses of `host`: "localhost" is the loopback's (RFC 6761: SSH's
// forwardings are "localhost:10"), a numeric address itself, any other name
// what the resolver says. The first two ask no resolver, whose look-up
// costs more time and memory than the program's whole start.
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

// Whether `host` accepts a TCP connection on `port` within `timeoutMs`
// (all its addresses together).
bool tcpListens(const std::string& host, int port, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (const sockaddr_storage& address : addressesOf(host, port)) {
    const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const Socket s(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) continue;
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    if (errno != EINPROGRESS) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{s.fd(), POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return true;
  }
  return false;
}

bool xServerListens(const XServerAddress& address, int tcpTimeoutMs) {
  if (address.socketPath.empty()) return tcpListens(address.host, address.port, tcpTimeoutMs);
  // X servers on Linux listen on both; the abstract one needs no file.
  return localSocketListens(address.socketPath, false) ||
         (address.socketPath.starts_with(kXSocketFolder) &&
          localSocketListens(address.socketPath, true));
}

}  // namespace

std::optional<XServerAddress> xServerAddress(std::string_view display) {
  if (display.empty()) return std::nullopt;
  if (display.front() == '/') return XServerAddress{std::string(display), "", 0};
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view protocol;
  std::string_view host = display.substr(0, colon);
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host.remove_prefix(slash + 1);
  }
  // DECnet's "host::0" is no longer served.
  if (!host.empty() && host.back() == ':') return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);  // an IPv6 address in brackets
  }
  // The display number, then perhaps a point and the screen's.
  const std::string_view rest = display.substr(colon + 1);
  std::size_t digits = 0;
  int number = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    number = number * 10 + (rest[digits] - '0');
    if (number > 65535 - kXTcpBase) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (digits < rest.size()) {
    const std::string_view screen = rest.substr(digits);
    if (screen.front() != '.' ||
        screen.substr(1).find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
  }
  const bool local = protocol == "unix" || protocol == "local" ||
                     (protocol.empty() && (host.empty() || host == "unix"));
  if (local) return XServerAddress{std::string(kXSocketFolder) + std::to_string(number), "", 0};
  if (host.empty()) return std::nullopt;
  return XServerAddress{"", std::string(host), kXTcpBase + number};
}

std::optional<std::string> waylandSocket(std::string_view waylandDisplay,
                                         std::string_view runtimeDir) {
  if (waylandDisplay.empty()) return std::nullopt;
  if (waylandDisplay.front() == '/') return std::string(waylandDisplay);
  if (runtimeDir.empty()) return std::nullopt;
  std::string path(runtimeDir);
  if (path.back() != '/') path += '/';
  path += waylandDisplay;
  return path;
}

DesktopEnvironment DesktopEnvironment::ofProcess() {
  return DesktopEnvironment{displays::envValue("DISPLAY"), displays::envValue("WAYLAND_DISPLAY"),
                            displays::envValue("XDG_RUNTIME_DIR")};
}

bool graphicalServerListens(const DesktopEnvironment& environment, int tcpTimeoutMs) {
  if (environment.display != nullptr) {
    const std::optional<XServerAddress> x = xServerAddress(environment.display);
    if (x && xServerListens(*x, tcpTimeoutMs)) return true;
  }
  if (environment.waylandDisplay != nullptr) {
    const std::optional<std::string> socket = waylandSocket(
        environment.waylandDisplay, environment.runtimeDir != nullptr ? environment.runtimeDir : "");
    if (socket && localSocketListens(*socket, false)) return true;
  }
  return false;
}

}  // namespace app
