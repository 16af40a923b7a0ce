// SPDX-License-Identifier: MIT
// DISPLAY's names as X clients read them: where the server they name
// listens, for the run's question before the window opens and the window's
// once its connection is lost.
#include "displays/x_display_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using displays::XServerAddress;

TEST(XDisplayName, NamesAreReadAsXClientsReadThem) {
  struct Case {
    const char* display;
    bool valid;
    std::string socketPath, host;
    int port;
  };
  const Case cases[] = {
      {":0", true, "/tmp/.X11-unix/X0", "", 0},
      {":12.3", true, "/tmp/.X11-unix/X12", "", 0},
      {"unix:4", true, "/tmp/.X11-unix/X4", "", 0},
      {"unix:0.1", true, "/tmp/.X11-unix/X0", "", 0},
      {"unix/:5", true, "/tmp/.X11-unix/X5", "", 0},
      {"local/:2", true, "/tmp/.X11-unix/X2", "", 0},
      {"localhost:10.0", true, "", "localhost", 6010},  // SSH's forwarding
      {"127.0.0.1:3", true, "", "127.0.0.1", 6003},
      {"[::1]:4", true, "", "::1", 6004},
      {"desk.example:2", true, "", "desk.example", 6002},
      {"tcp/desk.example:1", true, "", "desk.example", 6001},
      {"tcp/localhost:7", true, "", "localhost", 6007},
      {":59535", true, "/tmp/.X11-unix/X59535", "", 0},  // the last TCP port's number
      {"localhost:59535", true, "", "localhost", 65535},
      {"/tmp/launch-x/org.xquartz:0", true, "/tmp/launch-x/org.xquartz:0", "", 0},
      {"", false, "", "", 0},
      {"0", false, "", "", 0},
      {":", false, "", "", 0},
      {":x", false, "", "", 0},
      {":0.x", false, "", "", 0},
      {":0x", false, "", "", 0},
      {"desk", false, "", "", 0},
      {"desk::0", false, "", "", 0},  // DECnet
      {"tcp/:0", false, "", "", 0},   // TCP to no host
      {":59536", false, "", "", 0},   // beyond the TCP ports
      {":60000", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    const std::optional<XServerAddress> a = displays::xServerAddress(c.display);
    ASSERT_EQ(a.has_value(), c.valid);
    if (!a) continue;
    EXPECT_EQ(a->socketPath, c.socketPath);
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

}  // namespace
