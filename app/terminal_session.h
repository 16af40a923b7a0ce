// SPDX-License-Identifier: MIT
// The terminal display of a run (displays/terminal/terminal_display.h),
// where the system has one, behind the little the run asks of it. The
// session is terminal_session.cpp; whether the terminal display serves is
// each platform's (terminal_session_posix.cpp, terminal_session_windows.cpp).
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "console/display.h"
#include "displays/charset.h"
#include "displays/picture/saver.h"

namespace app {

class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
  virtual console::Display& display() = 0;
  virtual console::Keyboard& keyboard() = 0;
  // Why a terminal that shows pixels got braille (the pixel module
  // missing), or empty.
  virtual std::string pixelsError() const = 0;
};

// Whether this system has the terminal display; when not, why.
bool terminalDisplayAvailable(std::string& why);

// Whether the terminal places its cursor where it is told: not a `dumb`
// one (Emacs' shell buffer, many CI logs), nor, on POSIX systems, one
// that says nothing of its type; on Windows, a console that takes
// virtual-terminal sequences. Such a terminal gets the transcript, its
// answers read as lines in the terminal's own line mode.
bool terminalPlacesItsCursor();

// The terminal display on `inputFd` (-1: none: its keys come from
// elsewhere) and `outputFd` (-1: the keys alone), showing the plane as
// `options` asks (--graphics), saving F12's pictures through `pictures`,
// writing and reading `charset`'s set (nullptr: UTF-8). Only where
// terminalDisplayAvailable().
std::unique_ptr<TerminalSession> openTerminalSession(int inputFd, int outputFd,
                                                     const Options& options,
                                                     displays::picture::PictureSaver& pictures,
                                                     const displays::Charset* charset);

}  // namespace app
