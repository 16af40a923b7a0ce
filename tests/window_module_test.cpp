// SPDX-License-Identifier: MIT
// The window through its module, as the programs open it (this test
// binary exports its console code to the module as the programs do): the
// window's end and a noted signal come across the module's boundary as the
// program's own WindowClosed and SignalEnd, so both share one state of the
// signals and one type of each exception.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/modules.h"
#include "displays/signals.h"

namespace {

// The file mapped at `address` in this process (the module is loaded
// through its descriptor, so the loader's own name of it says nothing).
std::string mappedFileOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) != 2) continue;
    if (at < from || at >= to) continue;
    const std::size_t slash = line.find('/');
    return slash == std::string::npos ? "" : line.substr(slash);
  }
  return "";
}

class WindowModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL's offscreen driver: no desktop needed (DISPLAY only has to be
    // set for the program's own check).
    setenv("DISPLAY", ":0", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    displays::window::WindowSettings settings;
    settings.title = "ORBFINE";
    settings.driverAsGiven = true;  // as --display=window: the offscreen driver counts
    std::string error;
    bool missing = true;
    window = app::openWindow(settings, error, missing);
    ASSERT_TRUE(window) << error;
    EXPECT_FALSE(missing);
    // The window is the module's own object (its virtual table lies in
    // the module), not the copy of the window linked into this binary.
    const std::string file = mappedFileOf(*reinterpret_cast<void**>(window.get()));
    EXPECT_TRUE(file.ends_with("/orbit-window.so")) << file;
    // A key that never comes fails the test instead of hanging it.
    watchdog = SDL_AddTimer(
        3000,
        [](Uint32, void*) -> Uint32 {
          SDL_Event e{};
          e.type = SDL_QUIT;
          SDL_PushEvent(&e);
          return 0;
        },
        nullptr);
  }
  void TearDown() override {
    SDL_RemoveTimer(watchdog);
    window.reset();
  }

  std::unique_ptr<displays::window::Window> window;
  SDL_TimerID watchdog = 0;
};

TEST_F(WindowModule, ClosingTheWindowThrowsTheProgramsWindowClosed) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  const auto start = SDL_GetTicks();
  EXPECT_THROW(window->readKey(), console::WindowClosed);
  EXPECT_LT(SDL_GetTicks() - start, 2000u) << "only the watchdog ended the wait";
}

TEST_F(WindowModule, ASignalNotedByTheProgramEndsTheModulesWait) {
  displays::signals::install();
  std::raise(SIGTERM);
  int signal = 0;
  try {
    window->readKey();
  } catch (const console::SignalEnd& end) {
    signal = end.signal;
  } catch (const console::WindowClosed&) {
    ADD_FAILURE() << "the module never saw the signal";
  }
  displays::signals::uninstall();
  EXPECT_EQ(signal, SIGTERM);
}

}  // namespace
