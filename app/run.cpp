#include "app/run.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/standard_descriptors.h"
#include "console/clock.h"
#include "console/displays/line_keyboard.h"
#include "console/displays/signals.h"
#include "console/displays/terminal_display.h"
#include "console/displays/transcript_display.h"
#include "console/window/window_display.h"

namespace app {

namespace {

// How a run ended: by a signal (its number), or with an exit status.
struct RunEnd {
  int signal = 0;
  int status = 0;
};

// The program's name as it calls itself, without the report's blank.
std::string_view programName(const sim::ProgramConfig& config) {
  std::string_view name = config.moduleName;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Runs the program on the chosen display and keyboard.
RunEnd runOn(const sim::ProgramConfig& config) {
  const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;

  console::SystemClock clock;
  // Redirected input: one line is one entry.
  std::optional<console::LineKeyboard> lineKeys;
  if (!inputIsTerminal) lineKeys.emplace(STDIN_FILENO);

  std::unique_ptr<console::WindowDisplay> window;
  std::unique_ptr<console::TerminalDisplay> terminal;
  std::unique_ptr<console::TranscriptDisplay> transcript;
  console::Display* display = nullptr;
  console::Keyboard* keyboard = lineKeys ? &*lineKeys : nullptr;
  // Started from a terminal on a desktop: a window, and the terminal it was
  // started from is left alone.
  if (outputIsTerminal && console::WindowDisplay::available()) {
    try {
      window = std::make_unique<console::WindowDisplay>(programName(config));
      display = window.get();
      if (!keyboard) keyboard = window.get();
    } catch (const std::runtime_error&) {
      window.reset();  // no window after all: the terminal serves
    }
  }
  if (window) {
    // Everything is shown in the window.
  } else if (outputIsTerminal) {
    terminal = std::make_unique<console::TerminalDisplay>(inputIsTerminal ? STDIN_FILENO : -1,
                                                          STDOUT_FILENO);
    display = terminal.get();
    if (!keyboard) keyboard = terminal.get();
  } else {
    transcript = std::make_unique<console::TranscriptDisplay>(STDOUT_FILENO);
    display = transcript.get();
    if (!keyboard) {
      // Output redirected, keys typed at the terminal: the terminal serves
      // as the keyboard only.
      terminal = std::make_unique<console::TerminalDisplay>(STDIN_FILENO, -1);
      keyboard = terminal.get();
    }
  }

  console::Console con(*keyboard, *display, inputIsTerminal && outputIsTerminal);
  sim::Program program(con, clock, config);
  try {
    program.run();
  } catch (const console::SignalEnd& end) {
    return {end.signal, 0};  // the displays hand the console back as they go
  } catch (const console::OutputClosed&) {
    // Nobody is reading any more: end quietly.
  } catch (const console::OutputFailed& failed) {
    // Said once the displays have handed the console back.
    std::string note(programName(config));
    note += ": cannot write ";
    note += failed.what;
    note += ": ";
    note += std::strerror(failed.error);
    note += '\n';
    terminal.reset();
    window.reset();
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note.data(), note.size());
    return {0, 1};
  } catch (const console::WindowClosed&) {
    // The window's close button ends the run as any other end.
  }
  return {};
}

}  // namespace

int runProgram(const sim::ProgramConfig& config) {
  // Before anything is opened.
  openClosedStandardDescriptors();
  // A closed pipe shows as a failed write, which ends the run; it must not
  // kill the process before the terminal is handed back.
  std::signal(SIGPIPE, SIG_IGN);
  console::signals::install();
  const RunEnd end = runOn(config);
  // A signal that came after the last look still ends the process by it.
  int signal = end.signal;
  if (signal == 0) signal = console::signals::pendingEnd();
  if (signal != 0) console::signals::dieBy(signal);
  return end.status;
}

}  // namespace app
