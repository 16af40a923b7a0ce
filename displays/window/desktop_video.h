// SPDX-License-Identifier: MIT
// What the window asks of the system it runs on before SDL's video starts:
// whether a desktop is named at all, which of SDL's video drivers are the
// desktop's own, the window's class, and keeping what the desktop's
// libraries print while they look out of sight.
#pragma once

#include <string>
#include <vector>

namespace displays::window {

// Whether the environment names a desktop for a window (DISPLAY or
// WAYLAND_DISPLAY on a POSIX system; a Windows session always has one).
bool desktopNamed();

// The desktop's own drivers to try, in order (x11 where DISPLAY is set,
// wayland where WAYLAND_DISPLAY is; windows on Windows). Where
// SDL_VIDEODRIVER is set (a list "a,b" as SDL reads it), only those of
// them it names, in its order, so that one naming none of them gives none.
std::vector<std::string> desktopDrivers();

// Sets the class of the windows SDL makes from now on (X11's WM_CLASS,
// Wayland's app_id), unless the user set one; nothing where windows have
// no such class.
void setDesktopWindowClass(const std::string& windowClass);

// While one lives, standard error goes nowhere (where the system lets it
// be put aside), and comes back as it was.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace displays::window
