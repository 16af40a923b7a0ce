// SPDX-License-Identifier: MIT
// The window's watch over the X server under it, through Xlib, which SDL
// has loaded: the loss of the server, or of the connection to it, ends the
// run with a note saying which (the program cannot go on drawing), and
// another client's destroying the window is noted, for the window to end
// the run as a closed window's does. Nothing is watched under a desktop
// other than X11's.
#pragma once

#include <string_view>

struct SDL_Window;

namespace displays::window {

// Starts watching for `window`, just opened; `title` begins the notes.
void watchTheXServer(SDL_Window* window, std::string_view title);

// Puts back the error handler found when the window opened, before SDL
// closes its connection (and puts back its own): a window opened later in
// the same process finds the handlers as the first did.
void stopWatchingTheXServer();

// Whether another X client has destroyed the watched window.
bool watchedWindowDestroyed();

// Where the X server of `display` (DISPLAY) listens, read as the run reads
// it before the window opens (displays/x_display_name.h) and found when
// the window opens; and whether the server still takes connections there,
// which decides the note once the connection is lost. Nowhere for a name
// that is not an X display's: it never listens.
void findTheXServer(const char* display);
bool theXServerListens();

}  // namespace displays::window
