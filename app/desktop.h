// SPDX-License-Identifier: MIT
// The desktop a window would show on, as the run asks before it opens
// one, and the console of a program started by itself: one file per
// platform (desktop_posix.cpp, desktop_windows.cpp).
#pragma once

#include <string>

namespace app {

// Whether a desktop is there to show a window on, so that a run that
// chooses by itself opens one: a server that listens where DISPLAY or
// WAYLAND_DISPLAY points (app/graphical_server.h); on Windows, a session
// of its own user's (an interactive window station), not a service's.
bool desktopThere();

// Whether anything names a desktop for a window at all; when not, why
// ("neither DISPLAY nor WAYLAND_DISPLAY is set").
bool desktopNamed(std::string& why);

// Whether the program was started in a console of its own, that nobody
// else uses and that is to close with it: on Windows, a console program
// opened from the desktop (a double-click) gets a fresh console window,
// where a program started from a shell shares the shell's. Never on a
// POSIX system, where a terminal is always someone's.
bool consoleOfItsOwn();

// Lets go of that console, so that its window closes while the program
// goes on in a window of its own; standard input, output and error then
// lead nowhere. Nothing on a POSIX system.
void leaveOwnConsole();

}  // namespace app
