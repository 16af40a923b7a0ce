#include "app/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/modules.h"
#include "app/options.h"
#include "app/standard_descriptors.h"
#include "app/version.h"
#include "console/clock.h"
#include "displays/line_keyboard.h"
#include "displays/signals.h"
#include "displays/terminal/terminal_display.h"
#include "displays/transcript/transcript_display.h"
#include "app/pace.h"
#include "displays/picture/picture.h"
#include "displays/window/window_module.h"

namespace app {

namespace {

// How a run ended, for the process.
struct Outcome {
  int signal = 0;  // the signal that ended it, or 0
  int status = 0;  // the exit status when no signal did
};

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Redirected standard input holds answers when it is a pipe, a file or a
// socket. A device (as the /dev/null a desktop starts programs with) holds
// none: a window then takes its keys itself.
bool inputHoldsAnswers() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 && !S_ISCHR(st.st_mode);
}

// Writes `text` to `stream`; false when it could not be written.
bool writeAll(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// Runs the program on the chosen display and keyboard.
Outcome runOn(const ProgramInfo& info, const Options& options,
              displays::picture::PictureFiles& pictures) {
  const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  const std::string name(info.name);

  DisplayChoice choice = options.display;
  if (choice == DisplayChoice::kAuto && !outputIsTerminal) choice = DisplayChoice::kTranscript;

  // At most --pace passes a second, on the monotonic clock; the window's
  // F5 and F6 change it while the run goes on.
  app::MonotonicTimer paceTimer;
  app::PassPacer pacer(paceTimer, options.pace);

  // The window, when it is asked for or a desktop is there to show it.
  // Only then is the window module (and with it SDL) loaded at all.
  std::unique_ptr<displays::window::Window> window;
  if (choice == DisplayChoice::kWindow ||
      (choice == DisplayChoice::kAuto && (envSet("DISPLAY") || envSet("WAYLAND_DISPLAY")))) {
    std::string error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    bool moduleMissing = false;
    if (envSet("DISPLAY") || envSet("WAYLAND_DISPLAY")) {
      displays::window::WindowSettings settings;
      settings.title = name;
      settings.scale = options.scale;
      settings.fullScreen = options.fullScreen;
      settings.pictures = &pictures;
      settings.pace = &pacer;
      window = openWindow(settings, error, moduleMissing);
    }
    if (!window && choice == DisplayChoice::kWindow) {
      std::fprintf(stderr, "%s: no window: %s\n", name.c_str(), error.c_str());
      return {0, 1};
    }
    // A desktop that opens no window (no server behind DISPLAY, no usable
    // video driver) leaves the terminal to serve, as if there were none; a
    // missing module is worth a word.
    if (!window && moduleMissing) {
      std::fprintf(stderr, "%s: %s; the terminal serves instead\n", name.c_str(), error.c_str());
    }
    choice = window ? DisplayChoice::kWindow : DisplayChoice::kTerminal;
  }
  if (choice == DisplayChoice::kAuto) choice = DisplayChoice::kTerminal;

  console::SystemClock clock;
  // Redirected input: one line is one entry.
  std::optional<displays::LineKeyboard> lineKeys;
  if (!inputIsTerminal && (choice != DisplayChoice::kWindow || inputHoldsAnswers())) {
    lineKeys.emplace(STDIN_FILENO);
  }

  std::unique_ptr<displays::terminal::TerminalDisplay> terminal;
  std::unique_ptr<displays::transcript::TranscriptDisplay> transcript;
  console::Display* display = nullptr;
  console::Keyboard* keyboard = lineKeys ? &*lineKeys : nullptr;
  switch (choice) {
    case DisplayChoice::kWindow:
      // Everything is shown in the window; the terminal it was started
      // from is left alone.
      display = window.get();
      if (!keyboard) keyboard = window.get();
      break;
    case DisplayChoice::kTerminal:
      terminal = std::make_unique<displays::terminal::TerminalDisplay>(inputIsTerminal ? STDIN_FILENO : -1,
                                                            STDOUT_FILENO);
      terminal->setPictureSaver(&pictures);
      display = terminal.get();
      if (!keyboard) keyboard = terminal.get();
      break;
    default:
      transcript = std::make_unique<displays::transcript::TranscriptDisplay>(STDOUT_FILENO);
      display = transcript.get();
      if (!keyboard) {
        // Output redirected, keys typed at the terminal: the terminal
        // serves as the keyboard only.
        terminal = std::make_unique<displays::terminal::TerminalDisplay>(STDIN_FILENO, -1);
        terminal->setPictureSaver(&pictures);
        keyboard = terminal.get();
      }
      break;
  }

  // The key wait waits only for someone who types at a console that shows
  // the run as it goes.
  const bool keyWait = !lineKeys && choice != DisplayChoice::kTranscript;
  // Paced, or in the window, whose keys can pace it, the loop meets the
  // display through the pacer; otherwise directly.
  app::PacedDisplay paced(*display, pacer);
  if (options.pace > 0 || choice == DisplayChoice::kWindow) display = &paced;
  console::Console con(*keyboard, *display, keyWait);
  sim::Program program(con, clock, info.config);
  try {
    program.run();
  } catch (const console::SignalEnd& end) {
    return {end.signal, 0};  // the displays hand the console back as they go
  } catch (const console::OutputClosed&) {
    // Nobody is reading any more: end quietly.
  } catch (const console::OutputFailed& failed) {
    // Said once the displays have handed the console back.
    std::string note = name;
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

int runProgram(int argc, char** argv, const ProgramInfo& program) {
  // Before anything is opened: a closed standard descriptor would be
  // taken by the first file opened.
  openClosedStandardDescriptors();
  const std::string name(program.name);
  const ParsedCommandLine parsed =
      parseCommandLine(argc, argv, ProgramAbout{program.name, program.summary, kVersion});
  if (!parsed.run) {
    if (!parsed.error.empty()) writeAll(stderr, parsed.error);
    if (!parsed.output.empty() && !writeAll(stdout, parsed.output)) {
      std::fprintf(stderr, "%s: write error: %s\n", name.c_str(), std::strerror(errno));
      return 1;
    }
    return parsed.status;
  }

  // A closed pipe shows as a failed write, which ends the run; it must not
  // kill the process before the terminal is handed back.
  std::signal(SIGPIPE, SIG_IGN);
  displays::signals::install();
  displays::picture::PictureFiles pictures(name, pngWriter);
  const Outcome outcome = runOn(program, parsed.options, pictures);
  // Said once the console is handed back: the terminal shows nothing of
  // pictures while it is the console.
  for (const std::string& failure : pictures.failures()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
  }
  int signal = outcome.signal;
  // A signal that came after the last look still ends the process by it.
  if (signal == 0) signal = displays::signals::pendingEnd();
  if (signal != 0) displays::signals::dieBy(signal);
  return outcome.status;
}

}  // namespace app
