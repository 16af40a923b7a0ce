// SPDX-License-Identifier: MIT
// The terminal display is not built for the Windows console yet: a run
// there shows the transcript, and --display=terminal is refused.
#include "app/terminal_session.h"

namespace app {

bool terminalDisplayAvailable(std::string& why) {
  why = "the terminal display is not yet available on Windows";
  return false;
}

std::unique_ptr<TerminalSession> openTerminalSession(int, int, const Options&,
                                                     displays::picture::PictureSaver&,
                                                     const displays::Charset*) {
  return nullptr;
}

}  // namespace app
