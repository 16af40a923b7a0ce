// SPDX-License-Identifier: MIT
// The terminal display of a run (displays/terminal/terminal_display.h),
// where the system has one, behind the little the run asks of it. One file
// per platform: terminal_session_posix.cpp; terminal_session_windows.cpp,
// where the terminal display is not built yet, so that a run there shows
// the transcript.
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

// Whether this system has the terminal display; when not, why (as "the
// terminal display is not yet available on Windows").
bool terminalDisplayAvailable(std::string& why);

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
