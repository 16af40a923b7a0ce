// SPDX-License-Identifier: MIT
// Where the program meets the window module: the window display and SDL
// live in a shared object of their own (orbit-window.so), which the
// program loads only when the window is wanted, so that a run in the
// terminal or as a transcript loads no window library at all.
//
// The module is built from the same sources as the program and resolves
// what it uses of the console (signals, Shift JIS, the compositor) against
// the program itself, which exports those symbols for it. On Windows the
// window is linked into the program instead (app/modules_windows.cpp),
// SDL's video started only when a window is wanted.
#pragma once

#include <string>

#include "console/display.h"
#include "displays/pace_control.h"
#include "displays/picture/saver.h"
#include "displays/waiting_companion.h"

namespace displays::window {

// What the program asks of the window.
struct WindowSettings {
  std::string title;  // the window's title: the program's name
  // The window's class (X11's WM_CLASS, Wayland's app_id), by which a
  // desktop knows it for its desktop entry ("orbfine"); empty: SDL's own.
  std::string windowClass;
  int scale = 0;  // whole-number scale of the 640 x 400 frame; 0: 2, or the largest that fits
  bool fullScreen = false;
  picture::PictureSaver* pictures = nullptr;  // where F12 goes; F12 does nothing without one
  PaceControl* pace = nullptr;                // what F5 and F6 change; they do nothing without one
  // SDL_VIDEODRIVER is taken as given (the window was asked for by name);
  // otherwise only a desktop's own driver counts.
  bool driverAsGiven = false;
  int titleNoticeMs = 5000;  // how long the title tells what F12, F5 or F6 did
};

// The window as the program sees it: a display, a keyboard, and, when the
// answers come from elsewhere, the companion of that keyboard's waits.
class Window : public console::Display, public console::Keyboard, public WaitingCompanion {};

}  // namespace displays::window

// The module's entry points, looked up by name.
extern "C" {
// The number of the interface the module was built with
// (module_interfaces::kWindowInterface, a hash of the headers it shares
// with the program, cmake/module_interfaces.cmake): the program refuses a
// module built from other sources than its own.
int orbit_window_interface();
// Opens the window; nullptr with `error` set when SDL cannot.
displays::window::Window* orbit_window_open(const displays::window::WindowSettings* settings,
                                            std::string* error);
}
