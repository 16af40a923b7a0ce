// SPDX-License-Identifier: MIT
#include "app/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop.h"
#include "app/modules.h"
#include "app/options.h"
#include "app/pace.h"
#include "app/picture_texts.h"
#include "app/standard_descriptors.h"
#include "app/terminal_session.h"
#include "app/version.h"
#include "displays/line_keyboard.h"
#include "displays/locale_text.h"
#include "displays/picture/picture.h"
#include "displays/signals.h"
#include "displays/system_clock.h"
#include "displays/transcript/transcript_display.h"
#include "displays/window/window_module.h"

namespace app {

namespace {

// How a run ended, for the process.
struct Outcome {
  int signal = 0;  // the signal that ended it, or 0
  int status = 0;  // the exit status when no signal did
};

// Whether the terminal display can serve: the system has one and the
// terminal places its cursor (terminal_session.h).
bool terminalDisplayServes() {
  std::string why;
  return terminalDisplayAvailable(why) && terminalPlacesItsCursor();
}

// The display of a terminal's program when no window is to be had.
DisplayChoice terminalsOwnDisplay() {
  return terminalDisplayServes() ? DisplayChoice::kTerminal : DisplayChoice::kTranscript;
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

// The displays and keyboards of one run, and which of them the console
// meets. Destroyed in reverse: the terminal is handed back, the window
// closed, before the process ends.
struct Devices {
  // The locale's character set where it is not UTF-8 (nor C or POSIX):
  // what the terminal, the transcript and redirected input are written
  // and read in. First, so that it outlives the displays.
  std::unique_ptr<displays::LocaleCharset> charset;
  DisplayChoice choice = DisplayChoice::kAuto;
  std::unique_ptr<displays::window::Window> window;
  std::optional<displays::LineKeyboard> lineKeys;
  std::unique_ptr<TerminalSession> terminal;
  std::unique_ptr<displays::transcript::TranscriptDisplay> transcript;
  console::Display* display = nullptr;
  console::Keyboard* keyboard = nullptr;
};

// Chooses the display (the window only when it opens) and opens the
// window. False when the window was asked for and cannot open, which is
// said on standard error.
bool chooseDisplay(const ProgramInfo& info, const Options& options,
                   displays::picture::PictureFiles& pictures, PassPacer& pacer, Devices& devices) {
  const std::string name(info.name);
  DisplayChoice choice = options.display;
  if (std::string why; choice == DisplayChoice::kTerminal && !terminalDisplayAvailable(why)) {
    std::fprintf(stderr, "%s: no terminal display: %s\n", name.c_str(), why.c_str());
    return false;
  }
  // Started by itself in a console of its own (a double-click on
  // Windows): the window, where one opens, shows everything, and the
  // console's window goes. isatty() is not 0 for a terminal (Windows' C
  // library gives another number than 1 for its console).
  const bool ownConsole = choice == DisplayChoice::kAuto && consoleOfItsOwn();
  if (choice == DisplayChoice::kAuto && !ownConsole && isatty(STDOUT_FILENO) == 0) {
    choice = DisplayChoice::kTranscript;
  }
  // The window, when it is asked for or a desktop is there to show it:
  // a server that listens where DISPLAY or WAYLAND_DISPLAY points (on
  // Windows, the user's own session). Only then is the window module (and
  // with it SDL) loaded at all; a stale DISPLAY gives the terminal at once.
  if (choice == DisplayChoice::kWindow || (choice == DisplayChoice::kAuto && desktopThere())) {
    std::string error;
    bool moduleMissing = false;
    if (desktopNamed(error)) {
      displays::window::WindowSettings settings;
      settings.title = name;
      // The desktop entry's name, which its StartupWMClass repeats.
      for (const char c : name) {
        settings.windowClass += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      settings.scale = options.scale;
      settings.fullScreen = options.fullScreen;
      settings.pictures = &pictures;
      settings.pace = &pacer;
      settings.driverAsGiven = choice == DisplayChoice::kWindow;
      devices.window = openWindow(settings, error, moduleMissing);
    }
    if (!devices.window && choice == DisplayChoice::kWindow) {
      std::fprintf(stderr, "%s: no window: %s\n", name.c_str(), error.c_str());
      return false;
    }
    // A desktop that opens no window (no server behind DISPLAY, no usable
    // video driver) leaves the terminal to serve, as if there were none; a
    // missing module is worth a word.
    if (!devices.window && moduleMissing) {
      std::fprintf(stderr, "%s: %s; the terminal serves instead\n", name.c_str(), error.c_str());
    }
    choice = devices.window ? DisplayChoice::kWindow : terminalsOwnDisplay();
    if (devices.window && ownConsole) leaveOwnConsole();
  }
  if (choice == DisplayChoice::kAuto) choice = terminalsOwnDisplay();
  devices.choice = choice;
  return true;
}

// Makes the chosen display and the keyboard: redirected input gives its
// lines, else the window or the terminal gives its keys.
void connectDevices(const Options& options, displays::picture::PictureFiles& pictures,
                    Devices& devices) {
  const bool inputIsTerminal = isatty(STDIN_FILENO) != 0;
  // Redirected input: one line is one entry; so are the lines typed at a
  // terminal that only takes lines (TERM=dumb, or a system without the
  // terminal display) when it shows a transcript.
  const bool linesTyped =
      inputIsTerminal && devices.choice == DisplayChoice::kTranscript && !terminalDisplayServes();
  if ((!inputIsTerminal && (devices.choice != DisplayChoice::kWindow || inputHoldsAnswers())) ||
      linesTyped) {
    devices.lineKeys.emplace(STDIN_FILENO);
    devices.lineKeys->setCharset(devices.charset.get());
    devices.keyboard = &*devices.lineKeys;
  }
  switch (devices.choice) {
    case DisplayChoice::kWindow:
      // Everything is shown in the window; the terminal it was started
      // from is left alone. With the answers from a pipe, the window's own
      // keys still work while a question waits for them.
      devices.display = devices.window.get();
      if (devices.lineKeys) devices.lineKeys->setWaitingCompanion(devices.window.get());
      if (!devices.keyboard) devices.keyboard = devices.window.get();
      break;
    case DisplayChoice::kTerminal:
      devices.terminal = openTerminalSession(inputIsTerminal ? STDIN_FILENO : -1, STDOUT_FILENO,
                                             options, pictures, devices.charset.get());
      devices.display = &devices.terminal->display();
      if (!devices.keyboard) devices.keyboard = &devices.terminal->keyboard();
      break;
    case DisplayChoice::kAuto:  // chosen before the devices are made: never here
    case DisplayChoice::kTranscript:
      devices.transcript = std::make_unique<displays::transcript::TranscriptDisplay>(STDOUT_FILENO);
      devices.transcript->setCharset(devices.charset.get());
      devices.display = devices.transcript.get();
      if (!devices.keyboard) {
        // Output redirected, keys typed at the terminal: the terminal
        // serves as the keyboard only.
        devices.terminal =
            openTerminalSession(STDIN_FILENO, -1, options, pictures, devices.charset.get());
        devices.keyboard = &devices.terminal->keyboard();
      }
      break;
  }
}

// A run that failed: `note` is said on standard error once the displays
// have handed the console back, and the status is 1.
Outcome failWith(Devices& devices, std::string note) {
  note += '\n';
  devices.terminal.reset();
  devices.window.reset();
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note.data(), note.size());
  return {0, 1};
}

// Runs the main line on the console the devices make, and tells how the
// run ended: each of the ways out a display can take, caught here.
Outcome runMainLine(const ProgramInfo& info, const Options& options, PassPacer& pacer,
                    Devices& devices, displays::picture::PictureFiles& pictures) {
  displays::SystemClock clock;
  // The key wait waits only for someone who types at a console that shows
  // the run as it goes.
  const bool keyWait = !devices.lineKeys && devices.choice != DisplayChoice::kTranscript;
  // Paced, or in the window, whose keys can pace it, the loop meets the
  // display through the pacer; otherwise directly.
  PacedDisplay paced(*devices.display, pacer);
  console::Display* display = devices.display;
  if (options.pace > 0 || devices.choice == DisplayChoice::kWindow) display = &paced;
  console::Console con(*devices.keyboard, *display, keyWait);
  sim::Program program(con, clock, info.config);
  // Pictures tell the program, the launch as typed and the days shown, for
  // as long as the program runs.
  struct Described {
    displays::picture::PictureFiles& pictures;
    ~Described() { pictures.describeWith(nullptr); }
  } described{pictures};
  pictures.describeWith([&info, &program](const console::Screen& screen) {
    return pictureTexts(info.name, kVersion, program.launchEntries(), screen);
  });
  try {
    program.run();
  } catch (const console::SignalEnd& end) {
    return {end.signal, 0};  // the displays hand the console back as they go
  } catch (const console::OutputClosed&) {
    // Nobody is reading any more: end quietly.
  } catch (const console::OutputFailed& failed) {
    return failWith(devices, std::string(info.name) + ": cannot write " + failed.what + ": " +
                                 std::strerror(failed.error));
  } catch (const console::InputFailed& failed) {
    return failWith(devices, std::string(info.name) +
                                 ": cannot read standard input: " + std::strerror(failed.error));
  } catch (const console::WindowClosed&) {
    // The window's close button ends the run as any other end.
  }
  return {};
}

// Runs the program on the chosen display and keyboard.
Outcome runOn(const ProgramInfo& info, const Options& options,
              displays::picture::PictureFiles& pictures) {
  // At most --pace passes a second, on the monotonic clock; the window's
  // F5 and F6 change it while the run goes on.
  MonotonicTimer paceTimer;
  PassPacer pacer(paceTimer, options.pace);
  Devices devices;
  std::string unconvertible;
  devices.charset = displays::LocaleCharset::fromEnvironment(unconvertible);
  if (!unconvertible.empty()) {
    // Said once, before the terminal is taken: the text is written in
    // ASCII, the rest of the set's characters as '?' (or, where iconv has
    // not even ASCII, in UTF-8 as it stands).
    std::fprintf(stderr, "%s: iconv cannot convert the locale's character set %s: text in %s\n",
                 std::string(info.name).c_str(), unconvertible.c_str(),
                 devices.charset ? "ASCII" : "UTF-8");
  }
  if (!chooseDisplay(info, options, pictures, pacer, devices)) return {0, 1};
  connectDevices(options, pictures, devices);
  const Outcome outcome = runMainLine(info, options, pacer, devices, pictures);
  // A terminal that shows pixels but got braille for want of the pixel
  // module: said once the terminal is handed back.
  const std::string pixels = devices.terminal ? devices.terminal->pixelsError() : std::string();
  devices.terminal.reset();
  if (!pixels.empty()) {
    std::fprintf(stderr, "%s: %s; the terminal showed braille\n", std::string(info.name).c_str(),
                 pixels.c_str());
  }
  return outcome;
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
  failWritesToClosedPipes();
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
