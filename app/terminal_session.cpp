// SPDX-License-Identifier: MIT
// The terminal session, the same on every system that has the terminal
// display; whether it serves is each platform's own
// (terminal_session_posix.cpp, terminal_session_windows.cpp).
#include "app/terminal_session.h"

#include <cstdlib>
#include <string_view>

#include "app/modules.h"
#include "displays/environment.h"
#include "displays/terminal/terminal_display.h"

namespace app {

namespace {

using displays::envSet;

// How the terminal display shows the plane: what --graphics asks for; for
// auto, the terminal is asked unless a multiplexer (tmux, GNU screen)
// stands between, which answers for itself and passes no pictures on.
displays::terminal::PixelSettings pixelSettings(const Options& options) {
  using displays::terminal::GraphicsChoice;
  displays::terminal::PixelSettings pixels;
  pixels.painters = pixelPainters();
  switch (options.graphics) {
    case GraphicsOption::kKitty:
      pixels.choice = GraphicsChoice::kKitty;
      break;
    case GraphicsOption::kSixel:
      pixels.choice = GraphicsChoice::kSixel;
      break;
    case GraphicsOption::kBraille:
      pixels.choice = GraphicsChoice::kBraille;
      break;
    case GraphicsOption::kAuto: {
      const char* term = std::getenv("TERM");
      const std::string_view t = term != nullptr ? term : "";
      const bool multiplexer =
          envSet("TMUX") || envSet("STY") || t.starts_with("screen") || t.starts_with("tmux");
      pixels.choice = multiplexer ? GraphicsChoice::kBraille : GraphicsChoice::kAuto;
      break;
    }
  }
  return pixels;
}

class PosixTerminalSession final : public TerminalSession {
 public:
  PosixTerminalSession(int inputFd, int outputFd, displays::terminal::PixelSettings pixels)
      : terminal_(inputFd, outputFd, std::move(pixels)) {}
  displays::terminal::TerminalDisplay& terminal() { return terminal_; }
  console::Display& display() override { return terminal_; }
  console::Keyboard& keyboard() override { return terminal_; }
  std::string pixelsError() const override { return terminal_.pixelsError(); }

 private:
  displays::terminal::TerminalDisplay terminal_;
};

}  // namespace

std::unique_ptr<TerminalSession> openTerminalSession(int inputFd, int outputFd,
                                                     const Options& options,
                                                     displays::picture::PictureSaver& pictures,
                                                     const displays::Charset* charset) {
  // The keys alone show no plane: no pixels to ask the terminal about.
  auto session = std::make_unique<PosixTerminalSession>(
      inputFd, outputFd,
      outputFd >= 0 ? pixelSettings(options) : displays::terminal::PixelSettings{});
  session->terminal().setPictureSaver(&pictures);
  session->terminal().setCharset(charset);
  return session;
}

}  // namespace app
