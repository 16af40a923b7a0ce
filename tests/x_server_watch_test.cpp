// SPDX-License-Identifier: MIT
// The window's question once its connection to the X server is lost:
// whether the server of DISPLAY still takes connections (the connection
// was closed) or not (the server has gone). Asked of real sockets that
// listen where DISPLAY points, then stop.
#include "displays/window/x_server_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "listeners.h"

namespace {

using displays::window::findTheXServer;
using displays::window::theXServerListens;
using testing_support::Listener;

TEST(XServerWatch, AServerOverTcpIsAskedAtItsDisplaysPort) {
  Listener x = Listener::tcp(1300 + static_cast<int>(getpid() % 400));
  const std::string byNumber = "127.0.0.1:" + std::to_string(x.display());
  const std::string byName = "localhost:" + std::to_string(x.display()) + ".0";
  // A port one below or above is another display's, where nothing listens.
  const std::string next = "127.0.0.1:" + std::to_string(x.display() + 1);
  for (const std::string& display : {byNumber, byName}) {
    SCOPED_TRACE(display);
    findTheXServer(display.c_str());
    EXPECT_TRUE(theXServerListens());
  }
  findTheXServer(next.c_str());
  EXPECT_FALSE(theXServerListens());
  findTheXServer(byNumber.c_str());
  x.close();
  EXPECT_FALSE(theXServerListens());
}

TEST(XServerWatch, ALocalServerIsAskedAtItsSocketOrTheAbstractOne) {
  const int number = 9000 + static_cast<int>(getpid() % 2000);
  const std::string display = ":" + std::to_string(number);
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // Only in the abstract namespace, as an X server in a container without
  // the socket folder listens.
  Listener x = Listener::local(path, true);
  findTheXServer(display.c_str());
  EXPECT_TRUE(theXServerListens());
  x.close();
  EXPECT_FALSE(theXServerListens());
}

TEST(XServerWatch, ANameThatIsNoDisplaysNeverListens) {
  for (const char* display : {"", "desk", ":x"}) {
    SCOPED_TRACE(display);
    findTheXServer(display);
    EXPECT_FALSE(theXServerListens());
  }
  findTheXServer(nullptr);
  EXPECT_FALSE(theXServerListens());
}

}  // namespace
