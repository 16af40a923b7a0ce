// SPDX-License-Identifier: MIT
// Whether a desktop's server takes connections: a local socket's, or an X
// server's where its display name points (displays/x_display_name.h).
// Asked by the run before it loads the window module, and by the window
// when its connection to the X server is lost.
#pragma once

#include <memory>
#include <string>

#include "displays/x_display_name.h"

namespace displays {

// Whether a local stream socket accepts a connection (closed at once): at
// `path` in the file system, or in Linux's abstract namespace under the
// same name. A full backlog still means a server is there.
bool localSocketListens(const std::string& path, bool abstract);

// Where an X server listens, made ready to be asked: a TCP host's name is
// looked up when it is made ("localhost" and numeric addresses ask no
// resolver, whose look-up costs more time and memory than the program's
// whole start), so that asking costs only connection attempts.
class XServerProbe {
 public:
  explicit XServerProbe(const XServerAddress& address);
  ~XServerProbe();
  XServerProbe(const XServerProbe&) = delete;
  XServerProbe& operator=(const XServerProbe&) = delete;

  // Whether the server accepts a connection (closed at once): at its local
  // socket, or the abstract one of the same name (X servers on Linux
  // listen on both; the abstract one needs no file); or at any of its
  // host's addresses, all together within `tcpTimeoutMs`, a host that does
  // not answer by then counting as none.
  bool listens(int tcpTimeoutMs) const;

 private:
  struct TcpAddresses;
  std::string socketPath_;  // empty for TCP
  std::unique_ptr<TcpAddresses> tcp_;
};

}  // namespace displays
