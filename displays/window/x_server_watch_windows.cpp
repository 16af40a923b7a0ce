// SPDX-License-Identifier: MIT
// A window on Windows has no X server under it: nothing to watch, no
// server to find. The system tells the window of its closing through SDL's
// own events.
#include "displays/window/x_server_watch.h"

namespace displays::window {

void watchTheXServer(SDL_Window*, std::string_view) {}

void stopWatchingTheXServer() {}

bool watchedWindowDestroyed() { return false; }

void findTheXServer(const char*) {}

bool theXServerListens() { return false; }

}  // namespace displays::window
