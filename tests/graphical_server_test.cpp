// SPDX-License-Identifier: MIT
// Whether a desktop's server listens where DISPLAY or WAYLAND_DISPLAY
// points: Wayland's socket as its clients find it (DISPLAY's names are
// read in x_display_name_test.cpp), and real sockets that listen, stop
// listening or never were.
#include "app/graphical_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "listeners.h"

namespace {

using app::DesktopEnvironment;
using app::graphicalServerListens;
using testing_support::Listener;

TEST(GraphicalServer, WaylandSocketsLieInTheRuntimeFolderUnlessGivenAsPaths) {
  EXPECT_EQ(app::waylandSocket("wayland-0", "/run/user/1000"), "/run/user/1000/wayland-0");
  EXPECT_EQ(app::waylandSocket("wayland-1", "/run/user/1000/"), "/run/user/1000/wayland-1");
  EXPECT_EQ(app::waylandSocket("/tmp/compositor", ""), "/tmp/compositor");
  EXPECT_EQ(app::waylandSocket("wayland-0", ""), std::nullopt);  // libwayland refuses too
  EXPECT_EQ(app::waylandSocket("", "/run/user/1000"), std::nullopt);
}

// A folder of its own for sockets, removed after the test.
class SocketFolder {
 public:
  SocketFolder() {
    char name[] = "/tmp/orbit-sockets-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~SocketFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(GraphicalServer, AListeningServerIsFoundAndOneThatStoppedIsNot) {
  EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{}));
  // X over TCP, by number and as "localhost".
  {
    Listener x = Listener::tcp(300 + static_cast<int>(getpid() % 400));
    const std::string byNumber = "127.0.0.1:" + std::to_string(x.display());
    const std::string byName = "localhost:" + std::to_string(x.display()) + ".0";
    EXPECT_TRUE(graphicalServerListens(DesktopEnvironment{byNumber.c_str()}));
    EXPECT_TRUE(graphicalServerListens(DesktopEnvironment{byName.c_str()}));
    x.close();
    EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{byNumber.c_str()}));
    EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{byName.c_str()}));
  }
  // A local X server that listens only in the abstract namespace, as
  // /tmp/.X11-unix/X<n> with no file.
  {
    const int number = 7000 + static_cast<int>(getpid() % 2000);
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    Listener x = Listener::local(name, true);
    const std::string display = ":" + std::to_string(number);
    EXPECT_TRUE(graphicalServerListens(DesktopEnvironment{display.c_str()}));
    x.close();
    EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{display.c_str()}));
  }
  // A Wayland compositor in the runtime folder; its socket file left behind
  // once it has stopped, as a crashed compositor leaves it.
  {
    SocketFolder runtime;
    Listener compositor = Listener::local(runtime.path() + "/wayland-7", false);
    const DesktopEnvironment env{nullptr, "wayland-7", runtime.path().c_str()};
    EXPECT_TRUE(graphicalServerListens(env));
    EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{nullptr, "wayland-7", nullptr}));
    EXPECT_FALSE(
        graphicalServerListens(DesktopEnvironment{nullptr, "wayland-8", runtime.path().c_str()}));
    compositor.close();
    ASSERT_TRUE(std::filesystem::exists(runtime.path() + "/wayland-7"));
    EXPECT_FALSE(graphicalServerListens(env));
    // A stale DISPLAY beside a live Wayland: the compositor counts.
    Listener again = Listener::local(runtime.path() + "/wayland-9", false);
    EXPECT_TRUE(
        graphicalServerListens(DesktopEnvironment{":59001", "wayland-9", runtime.path().c_str()}));
  }
}

// Nothing listening is found out at once: no look-up, no wait.
TEST(GraphicalServer, AStaleDisplayIsToldWithinAMillisecondOrSo) {
  const auto start = std::chrono::steady_clock::now();
  for (const char* display : {":59000", "localhost:59000", "127.0.0.1:59000"}) {
    EXPECT_FALSE(graphicalServerListens(DesktopEnvironment{display}));
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 50.0);
}

}  // namespace
