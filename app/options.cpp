// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <getopt.h>

#include <charconv>
#include <string>

#include "app/pace.h"

namespace app {

namespace {

// getopt_long's values for the options that have no short form.
enum LongOnly : int {
  kDisplay = 256,
  kScale,
  kFullScreen,
  kPace,
  kGraphics,
};

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"display", required_argument, nullptr, kDisplay},
    {"scale", required_argument, nullptr, kScale},
    {"fullscreen", no_argument, nullptr, kFullScreen},
    {"pace", required_argument, nullptr, kPace},
    {"graphics", required_argument, nullptr, kGraphics},
    {nullptr, 0, nullptr, 0},
};
// '+': the first operand ends the options (there are none to take, so it
// is refused, not moved); ':': a missing value is told apart from an
// unknown option.
constexpr char kShortOptions[] = "+:hV";

struct DisplayName {
  std::string_view name;
  DisplayChoice choice;
};
constexpr DisplayName kDisplayNames[] = {
    {"auto", DisplayChoice::kAuto},
    {"window", DisplayChoice::kWindow},
    {"terminal", DisplayChoice::kTerminal},
    {"transcript", DisplayChoice::kTranscript},
};

bool parseDisplay(std::string_view value, DisplayChoice& choice) {
  for (const DisplayName& d : kDisplayNames) {
    if (value == d.name) {
      choice = d.choice;
      return true;
    }
  }
  return false;
}

struct GraphicsName {
  std::string_view name;
  GraphicsOption graphics;
};
constexpr GraphicsName kGraphicsNames[] = {
    {"auto", GraphicsOption::kAuto},
    {"kitty", GraphicsOption::kKitty},
    {"sixel", GraphicsOption::kSixel},
    {"braille", GraphicsOption::kBraille},
};

bool parseGraphics(std::string_view value, GraphicsOption& graphics) {
  for (const GraphicsName& g : kGraphicsNames) {
    if (value == g.name) {
      graphics = g.graphics;
      return true;
    }
  }
  return false;
}

bool parseScale(std::string_view value, int& scale) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [at, ec] = std::from_chars(value.data(), end, n);
  if (ec != std::errc() || at != end || value.empty() || n < 1 || n > kMaxScale) return false;
  scale = n;
  return true;
}

bool parsePace(std::string_view value, long long& pace) {
  long long n = 0;
  const char* end = value.data() + value.size();
  const auto [at, ec] = std::from_chars(value.data(), end, n);
  if (ec != std::errc() || at != end || value.empty() || n < displays::kMinPace ||
      n > displays::kMaxPace) {
    return false;
  }
  pace = n;
  return true;
}

// The name of a long option as typed, without any "=value".
std::string_view longName(std::string_view argument) {
  const std::size_t eq = argument.find('=');
  return eq == std::string_view::npos ? argument : argument.substr(0, eq);
}

}  // namespace

std::string helpText(const ProgramAbout& about) {
  const std::string name(about.name);
  std::string text;
  text += "Usage: " + name + " [OPTION]...\n";
  text += std::string(about.summary) + "\n";
  text +=
      "\n"
      "The run is a dialogue: whether to run, after how many minutes to ask\n"
      "whether to stop, then the body's angle, speed and distance. Answers are\n"
      "typed at the console, or read one per line from redirected input.\n"
      "\n"
      "Options:\n"
      "      --display=WHICH  where the run is shown: auto (the default), window,\n"
      "                       terminal or transcript\n"
      "      --scale=N        the window shows the 640 x 400 picture N times\n"
      "                       enlarged (1 to 10; by default 2, or what fits)\n"
      "      --fullscreen     the window starts full screen\n"
      "      --pace=N         at most N passes of the orbit a second (1 to 10000000),\n"
      "                       to watch it form; by default it runs as fast as it can\n"
      "      --graphics=HOW   how the terminal shows the plane: auto (the default: in\n"
      "                       pixels where it answers that it can), kitty, sixel or\n"
      "                       braille\n"
      "  -h, --help           show this help and end\n"
      "  -V, --version        show the version and end\n"
      "\n"
      "auto shows a transcript when standard output is redirected, a window\n"
      "where DISPLAY or WAYLAND_DISPLAY lets one open, and the terminal\n"
      "otherwise.\n"
      "\n"
      "Keys: Enter, Backspace, Delete, Left, Right, Home and End edit an answer;\n"
      "CTRL+C at a question ends the run; F12 saves the picture as a PNG file in\n"
      "the pictures folder (as xdg-user-dir PICTURES finds it) or the working\n"
      "directory; in the window, F11 or Alt+Enter switches full screen, F5 and F6\n"
      "make the pace ten times slower or faster.\n"
      "\n"
      "Exit status: 0 when the run ends (also when the reader of the output goes\n"
      "away), 1 after a write error or when no window can open for\n"
      "--display=window, 2 after a bad option, 128+N when signal N ended it.\n"
      "\n";
  text += "The manual: man " + name + "\n";
  return text;
}

ParsedCommandLine parseCommandLine(int argc, char* const argv[], const ProgramAbout& about) {
  ParsedCommandLine out;
  const std::string name(about.name);
  const auto refuse = [&](const std::string& what) {
    out.run = false;
    out.status = 2;
    out.error = name + ": " + what + " (see " + name + " --help)\n";
  };

  // getopt_long keeps its place in globals: 0 starts it afresh, also for
  // a second command line in the same process. Its own messages are off;
  // the refusals below name the program, not argv[0].
  optind = 0;
  opterr = 0;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // The argument getopt_long just took (a cluster of short options
    // stays on one argument, so only the long ones use it).
    const std::string_view taken = previous < argc ? argv[previous] : "";
    switch (c) {
      case 'h':
        out.run = false;
        out.output = helpText(about);
        return out;
      case 'V':
        out.run = false;
        out.output = name + " " + std::string(about.version) + "\n";
        return out;
      case kDisplay:
        if (!parseDisplay(optarg, out.options.display)) {
          refuse("bad value '" + std::string(optarg) +
                 "' for --display: auto, window, terminal or transcript");
          return out;
        }
        break;
      case kScale:
        if (!parseScale(optarg, out.options.scale)) {
          refuse("bad value '" + std::string(optarg) + "' for --scale: a whole number from 1 to " +
                 std::to_string(kMaxScale));
          return out;
        }
        break;
      case kGraphics:
        if (!parseGraphics(optarg, out.options.graphics)) {
          refuse("bad value '" + std::string(optarg) +
                 "' for --graphics: auto, kitty, sixel or braille");
          return out;
        }
        break;
      case kFullScreen:
        out.options.fullScreen = true;
        break;
      case kPace:
        if (!parsePace(optarg, out.options.pace)) {
          refuse("bad value '" + std::string(optarg) +
                 "' for --pace: a whole number of passes a second from 1 to " +
                 std::to_string(displays::kMaxPace));
          return out;
        }
        break;
      case ':':
        // Only long options take values.
        refuse("option '" + std::string(longName(taken)) + "' needs a value");
        return out;
      default:  // '?'
        if (taken.starts_with("--") && optopt != 0) {
          // A known long option given a value it does not take.
          refuse("option '" + std::string(longName(taken)) + "' takes no value");
        } else if (taken.starts_with("--")) {
          refuse("unknown option '" + std::string(longName(taken)) + "'");
        } else {
          refuse("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        }
        return out;
    }
  }
  if (optind < argc) {
    refuse("unexpected argument '" + std::string(argv[optind]) + "'");
  }
  return out;
}

}  // namespace app
