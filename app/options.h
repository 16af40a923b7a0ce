// SPDX-License-Identifier: MIT
// The command line: what the programs accept, parsed into one plain struct.
//
// The programs need no option; every option only changes how a run is
// shown. A new option is a field here, a row of the table in options.cpp
// and a line of the help text.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Which display shows the run (--display).
enum class DisplayChoice {
  kAuto,        // the transcript when standard output is redirected, else
                // the window where one can open, else the terminal
  kWindow,      // the window, or an error when none can open
  kTerminal,    // the full-screen terminal view on standard output
  kTranscript,  // the plain transcript on standard output
};

// How the terminal shows the plane (--graphics): the terminal's own
// answer, the kitty graphics protocol, sixel, or braille dots.
enum class GraphicsOption {
  kAuto,
  kKitty,
  kSixel,
  kBraille,
};

struct Options {
  DisplayChoice display = DisplayChoice::kAuto;
  int scale = 0;            // the window's whole-number scale, 1 to kMaxScale; 0: its own choice
  bool fullScreen = false;  // the window starts full screen
  long long pace = 0;       // at most this many passes a second, 1 to kMaxPace; 0: unpaced
  GraphicsOption graphics = GraphicsOption::kAuto;  // the terminal's pixels
};

// The largest --scale: 6400 x 4000 pixels, more than any screen has.
constexpr int kMaxScale = 10;

// What the command line asks for: a run with `options`, or (when `run` is
// false) only `output` on standard output and `error` on standard error,
// then the exit status `status`.
struct ParsedCommandLine {
  Options options;
  bool run = true;
  int status = 0;      // 0 after --help and --version, 2 after a bad option
  std::string output;  // the help or the version
  std::string error;   // one line naming what was wrong, ending with a line end
};

// What --help and --version show of a program.
struct ProgramAbout {
  std::string_view name;     // "ORBFINE"
  std::string_view summary;  // one line saying what it is
  std::string_view version;  // "1.0.0 (git 1a2b3c4)"
};

// Parses the arguments with getopt_long. Touches no global state that a
// second call would see (getopt's own is reset first) and prints nothing.
ParsedCommandLine parseCommandLine(int argc, char* const argv[], const ProgramAbout& about);

std::string helpText(const ProgramAbout& about);

}  // namespace app
