// SPDX-License-Identifier: MIT
// The command line: a table of argument vectors with what each asks for.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::DisplayChoice;

const app::ProgramAbout kAbout{"ORBFINE", "A test summary.", "1.2.3 (git abc1234)"};

struct Case {
  std::vector<std::string> args;  // after the program's name
  bool run;
  int status;
  DisplayChoice display = DisplayChoice::kAuto;
  int scale = 0;
  bool fullScreen = false;
  std::string error = "";        // exactly, when the line is refused
  std::string outputStart = "";  // the start of standard output
};

const std::string kSee = " (see ORBFINE --help)\n";

// A table of cases, one a line: long as the options are many.
// NOLINTNEXTLINE(readability-function-size)
std::vector<Case> cases() {
  return {
      {{}, true, 0},
      {{"--display=auto"}, true, 0, DisplayChoice::kAuto},
      {{"--display=window"}, true, 0, DisplayChoice::kWindow},
      {{"--display", "terminal"}, true, 0, DisplayChoice::kTerminal},
      {{"--display=transcript"}, true, 0, DisplayChoice::kTranscript},
      {{"--disp=terminal"}, true, 0, DisplayChoice::kTerminal},  // an unambiguous prefix
      {{"--display=terminal", "--display=window"}, true, 0, DisplayChoice::kWindow},  // the last
      {{"--scale=1"}, true, 0, DisplayChoice::kAuto, 1},
      {{"--scale", "10"}, true, 0, DisplayChoice::kAuto, 10},
      {{"--fullscreen", "--scale=3", "--display=window"}, true, 0, DisplayChoice::kWindow, 3, true},
      {{"--help"}, false, 0, {}, 0, false, "", "Usage: ORBFINE [OPTION]...\nA test summary.\n"},
      {{"-h"}, false, 0, {}, 0, false, "", "Usage: ORBFINE"},
      {{"--version"}, false, 0, {}, 0, false, "", "ORBFINE 1.2.3 (git abc1234)\n"},
      {{"-V"}, false, 0, {}, 0, false, "", "ORBFINE 1.2.3"},
      // The first of help, version or a refusal decides.
      {{"--help", "--bogus"}, false, 0, {}, 0, false, "", "Usage:"},
      {{"--bogus", "--help"}, false, 2, {}, 0, false, "ORBFINE: unknown option '--bogus'" + kSee},
      {{"--display=x"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value 'x' for --display: auto, window, terminal or transcript" + kSee},
      {{"--display="},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '' for --display: auto, window, terminal or transcript" + kSee},
      {{"--display=Window"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value 'Window' for --display: auto, window, terminal or transcript" + kSee},
      {{"--display"}, false, 2, {}, 0, false, "ORBFINE: option '--display' needs a value" + kSee},
      {{"--scale"}, false, 2, {}, 0, false, "ORBFINE: option '--scale' needs a value" + kSee},
      {{"--scale=0"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '0' for --scale: a whole number from 1 to 10" + kSee},
      {{"--scale=11"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '11' for --scale: a whole number from 1 to 10" + kSee},
      {{"--scale=2x"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '2x' for --scale: a whole number from 1 to 10" + kSee},
      {{"--scale=-1"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '-1' for --scale: a whole number from 1 to 10" + kSee},
      {{"--scale=99999999999"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: bad value '99999999999' for --scale: a whole number from 1 to 10" + kSee},
      {{"--fullscreen=yes"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: option '--fullscreen' takes no value" + kSee},
      {{"--help=me"}, false, 2, {}, 0, false, "ORBFINE: option '--help' takes no value" + kSee},
      {{"--bogus=1"}, false, 2, {}, 0, false, "ORBFINE: unknown option '--bogus'" + kSee},
      {{"-x"}, false, 2, {}, 0, false, "ORBFINE: unknown option '-x'" + kSee},
      {{"-hx"}, false, 0, {}, 0, false, "", "Usage:"},
      {{"-"}, false, 2, {}, 0, false, "ORBFINE: unexpected argument '-'" + kSee},
      {{"answers.txt"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: unexpected argument 'answers.txt'" + kSee},
      {{"--display=window", "extra"},
       false,
       2,
       {},
       0,
       false,
       "ORBFINE: unexpected argument 'extra'" + kSee},
      // "--" ends the options; there is still nothing to take after it.
      {{"--"}, true, 0},
      {{"--", "--help"}, false, 2, {}, 0, false, "ORBFINE: unexpected argument '--help'" + kSee},
  };
}

TEST(CommandLine, TableOfArgumentVectors) {
  for (const Case& c : cases()) {
    std::string trace = "ORBFINE";
    std::vector<std::string> storage = {"ORBFINE"};
    for (const std::string& a : c.args) {
      storage.push_back(a);
      trace += " " + a;
    }
    SCOPED_TRACE(trace);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const app::ParsedCommandLine p =
        app::parseCommandLine(static_cast<int>(storage.size()), argv.data(), kAbout);
    EXPECT_EQ(p.run, c.run);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.error, c.error);
    if (c.run) {
      EXPECT_EQ(p.options.display, c.display);
      EXPECT_EQ(p.options.scale, c.scale);
      EXPECT_EQ(p.options.fullScreen, c.fullScreen);
      EXPECT_EQ(p.output, "");
    } else if (c.status == 2) {
      // One line on standard error and nothing else.
      EXPECT_EQ(p.output, "");
      EXPECT_EQ(std::count(p.error.begin(), p.error.end(), '\n'), 1);
    } else {
      EXPECT_EQ(p.output.substr(0, c.outputStart.size()), c.outputStart);
    }
  }
}

TEST(CommandLine, PaceIsAWholeNumberOfPassesASecond) {
  struct PaceCase {
    std::vector<std::string> args;
    long long pace;  // -1: refused
  };
  const std::string range = "' for --pace: a whole number of passes a second from 1 to 10000000";
  for (const PaceCase& c : std::vector<PaceCase>{{{}, 0},
                                                 {{"--pace=1"}, 1},
                                                 {{"--pace", "2000"}, 2000},
                                                 {{"--pace=10000000"}, 10'000'000},
                                                 {{"--pace=0"}, -1},
                                                 {{"--pace=10000001"}, -1},
                                                 {{"--pace=-5"}, -1},
                                                 {{"--pace=1e3"}, -1},
                                                 {{"--pace="}, -1},
                                                 {{"--pace=99999999999999999999"}, -1}}) {
    std::vector<std::string> storage = {"ORBFINE"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(storage.back());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const app::ParsedCommandLine p =
        app::parseCommandLine(static_cast<int>(storage.size()), argv.data(), kAbout);
    if (c.pace >= 0) {
      EXPECT_TRUE(p.run);
      EXPECT_EQ(p.options.pace, c.pace);
    } else {
      EXPECT_FALSE(p.run);
      EXPECT_EQ(p.status, 2);
      const std::string value = storage.back().substr(storage.back().find('=') + 1);
      EXPECT_EQ(p.error, "ORBFINE: bad value '" + value + range + kSee);
    }
  }
  {
    std::vector<std::string> storage = {"ORBFINE", "--pace"};
    std::vector<char*> argv{storage[0].data(), storage[1].data(), nullptr};
    EXPECT_EQ(app::parseCommandLine(2, argv.data(), kAbout).error,
              "ORBFINE: option '--pace' needs a value" + kSee);
  }
}

TEST(CommandLine, GraphicsChoosesHowTheTerminalShowsThePlane) {
  using app::GraphicsOption;
  struct GraphicsCase {
    std::vector<std::string> args;
    int graphics;  // a GraphicsOption, or -1: refused
  };
  const std::string refusal = "' for --graphics: auto, kitty, sixel or braille";
  for (const GraphicsCase& c : std::vector<GraphicsCase>{
           {{}, static_cast<int>(GraphicsOption::kAuto)},
           {{"--graphics=auto"}, static_cast<int>(GraphicsOption::kAuto)},
           {{"--graphics=kitty"}, static_cast<int>(GraphicsOption::kKitty)},
           {{"--graphics", "sixel"}, static_cast<int>(GraphicsOption::kSixel)},
           {{"--graphics=braille", "--display=terminal"},
            static_cast<int>(GraphicsOption::kBraille)},
           {{"--graphics=Kitty"}, -1},
           {{"--graphics="}, -1},
           {{"--graphics=iterm"}, -1}}) {
    std::vector<std::string> storage = {"ORBFINE"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const app::ParsedCommandLine p =
        app::parseCommandLine(static_cast<int>(storage.size()), argv.data(), kAbout);
    const std::string trace = storage.size() > 1 ? storage[1] : "(none)";
    if (c.graphics >= 0) {
      EXPECT_TRUE(p.run) << trace;
      EXPECT_EQ(static_cast<int>(p.options.graphics), c.graphics) << trace;
    } else {
      EXPECT_FALSE(p.run) << trace;
      EXPECT_EQ(p.status, 2) << trace;
      EXPECT_EQ(p.error, "ORBFINE: bad value '" + storage[1].substr(11) + refusal + kSee) << trace;
    }
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndTheManual) {
  const std::string help = app::helpText(kAbout);
  for (const char* option :
       {"--display=WHICH", "--scale=N", "--fullscreen", "--pace=N", "--graphics=HOW", "-h, --help",
        "-V, --version", "F12", "man ORBFINE", "Exit status"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // It fits a terminal of 80 columns.
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
}

}  // namespace
