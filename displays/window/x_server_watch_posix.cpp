// SPDX-License-Identifier: MIT
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "displays/server_probe.h"
#include "displays/window/x_server_watch.h"
#include "displays/x_display_name.h"

namespace displays::window {

namespace {

// What the window's end says when its connection to the X server breaks:
// the server itself has gone, or it runs on and closed the connection
// (xkill); made when the window opens, so that nothing is made then.
struct LostNote {
  char text[160] = {};
  std::size_t length = 0;
  void set(const std::string& note) {
    length = std::min(note.size(), sizeof text);
    std::memcpy(text, note.data(), length);
  }
};
LostNote serverGoneNote;
LostNote connectionClosedNote;

// Where the X server listens, to tell whether it still runs once the
// connection is gone. Found when the window opens.
std::unique_ptr<XServerProbe> serverProbe;
// How long the server has to take a connection then.
constexpr int kListenTimeoutMs = 500;

// Xlib's fatal error: the connection to the X server is gone. Xlib ends
// the process when this returns, and nothing of SDL's may be called any
// more (destroying the window waits for the server for ever), so the run
// ends here as closing the window ends it, with a note and status 0. The
// terminal it was started from was never taken, so nothing is left to
// hand back.
extern "C" int onDisplayLost(void*) {
  const LostNote& note = theXServerListens() ? connectionClosedNote : serverGoneNote;
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note.text, note.length);
  _exit(0);
}

// Xlib's handler of an X error, and the window it watches for. Another
// client may destroy the window (xdotool windowclose); every request about
// it then fails, and Xlib's own handler would end the process with a dump
// and status 1.
using XErrorHandler = int (*)(::Display*, XErrorEvent*);
XErrorHandler previousErrorHandler = nullptr;
::Window watchedWindow = 0;
bool windowDestroyed = false;

// An error about the window itself means it is gone: noted, and the run
// ends as a closed window's does; what is still on its way about it and
// its parts fails too, and is no news. Any other error goes where it went
// before.
extern "C" int onXError(::Display* display, XErrorEvent* error) {
  if (windowDestroyed || (watchedWindow != 0 && error->resourceid == watchedWindow)) {
    windowDestroyed = true;
    return 0;
  }
  return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

// Xlib's functions, from the library SDL has loaded (the module links no
// X library of its own).
template <typename Function>
Function x11Function(const char* name) {
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return nullptr;
  const auto function = reinterpret_cast<Function>(dlsym(x11, name));
  dlclose(x11);  // SDL keeps it loaded
  return function;
}

}  // namespace

void findTheXServer(const char* display) {
  serverProbe.reset();
  if (display == nullptr) return;
  if (const std::optional<XServerAddress> address = xServerAddress(display)) {
    serverProbe = std::make_unique<XServerProbe>(*address);
  }
}

bool theXServerListens() { return serverProbe && serverProbe->listens(kListenTimeoutMs); }

void watchTheXServer(SDL_Window* window, std::string_view title) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  const std::string name(title);
  serverGoneNote.set(name + ": the X server of the window has gone away\n");
  connectionClosedNote.set(name + ": the window's connection to the X server was closed\n");
  findTheXServer(std::getenv("DISPLAY"));
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (const auto set = x11Function<SetIoErrorHandler>("XSetIOErrorHandler")) set(onDisplayLost);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  if (const auto set = x11Function<SetErrorHandler>("XSetErrorHandler")) {
    watchedWindow = info.info.x11.window;
    windowDestroyed = false;
    const XErrorHandler previous = set(onXError);
    if (previous != onXError) previousErrorHandler = previous;
  }
}

void stopWatchingTheXServer() {
  watchedWindow = 0;
  if (previousErrorHandler == nullptr) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  if (const auto set = x11Function<SetErrorHandler>("XSetErrorHandler")) set(previousErrorHandler);
  previousErrorHandler = nullptr;
}

bool watchedWindowDestroyed() { return windowDestroyed; }

}  // namespace displays::window
