// SPDX-License-Identifier: MIT
// Bash completion of the programs' options, in a real interactive bash on
// the pseudo-terminal: what a TAB makes of the line as typed, and that
// the options completed are those the help lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "program_process.h"

namespace {

using testing_support::ProgramProcess;

// A folder of its own with the readline settings of the tests: every
// candidate shown at the first TAB, no bell, no pager.
class Readline {
 public:
  Readline() {
    char name[] = "/tmp/orbit-completion-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = name;
    std::ofstream(folder_ + "/inputrc") << "set show-all-if-ambiguous on\n"
                                           "set bell-style none\n"
                                           "set page-completions off\n"
                                           "set completion-query-items 1000\n";
  }
  ~Readline() { std::filesystem::remove_all(folder_); }
  std::string inputrc() const { return folder_ + "/inputrc"; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// An interactive bash with the completion loaded; `setup` runs first.
ProgramProcess::Setup interactiveBash(const Readline& readline) {
  ProgramProcess::Setup s;
  s.path = "/bin/bash";
  s.args = {"--norc", "--noprofile", "-i"};
  s.terminalInput = s.terminalOutput = s.terminalError = true;
  s.env["PS1"] = "$ ";
  s.env["INPUTRC"] = readline.inputrc();
  s.env["TERM"] = "xterm";
  s.cwd = readline.folder();  // whatever a line might leave behind goes there
  return s;
}

TEST(Completion, ATabCompletesTheOptionsAndTheirValues) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  struct Case {
    const char* name;
    std::string setup;  // a command run before, or ""
    std::string typed;  // then a TAB, then "@" to show where the cursor stood
    std::string shown;  // on the screen afterwards
  };
  const Case cases[] = {
      {"an option that takes a value: no blank after '='", "", "ORBFINE --di",
       "$ ORBFINE --display=@"},
      {"a value after '='", "", "ORBFINE --display=tr", "$ ORBFINE --display=transcript @"},
      {"two values: both shown, the common part completed", "", "ORBFINE --display=t",
       "terminal    transcript"},
      {"the scale's numbers", "", "ORBWIDE --scale=1", "1   10"},
      {"the terminal's ways to show the plane", "", "ORBFINE --graphics=s",
       "$ ORBFINE --graphics=sixel @"},
      {"an option alone", "", "ORBWIDE --f", "$ ORBWIDE --fullscreen @"},
      {"after another option", "", "ORBFINE --fullscreen --pa", "$ ORBFINE --fullscreen --pace=@"},
      {"no value offered for the pace", "", "ORBFINE --pace=1", "$ ORBFINE --pace=1@"},
      {"no arguments offered", "", "ORBFINE tra", "$ ORBFINE tra@"},
      // A bash whose word breaks leave out '=' hands over the whole word.
      {"'=' not a word break", "COMP_WORDBREAKS=${COMP_WORDBREAKS//=}", "ORBFINE --display=w",
       "$ ORBFINE --display=window @"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Readline readline;
    ProgramProcess p(interactiveBash(readline));
    ASSERT_TRUE(p.terminal().waitForScreen("$ "));
    p.send("source " ORBIT_COMPLETION " && echo loaded\r");
    ASSERT_TRUE(p.terminal().waitForScreen("loaded"));
    if (!c.setup.empty()) p.send(c.setup + "\r");
    p.send("clear\r");
    ASSERT_TRUE(ProgramProcess::waitUntil(
        5, [&] { return p.terminal().screenText().find("loaded") == std::string::npos; }));
    // Readline takes the keys in order: the "@" after the completion.
    p.send(c.typed + "\t@");
    EXPECT_TRUE(p.terminal().waitForScreen(c.shown, 5000)) << p.terminal().screenText();
    p.send(
        "\x15"
        "exit\r");  // CTRL+U: the line thrown away
    EXPECT_EQ(p.wait(5), 0) << p.terminal().screenText();
  }
}

// The words on one line of the help that name options ("--display=WHICH"
// as "--display=", "-h," as "-h").
std::set<std::string> optionsOfHelp(const std::string& help) {
  std::set<std::string> out;
  std::istringstream lines(help);
  std::string line;
  const std::regex option(R"((^|\s)(--?[a-zA-Z][a-zA-Z-]*=?))");
  while (std::getline(lines, line)) {
    // Only the option lines: they start with blanks and a dash.
    if (!std::regex_search(line, std::regex(R"(^\s+-)"))) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), option);
         it != std::sregex_iterator(); ++it) {
      out.insert((*it)[2].str());
    }
  }
  return out;
}

TEST(Completion, OffersExactlyTheOptionsTheHelpLists) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  ProgramProcess::Setup help;
  help.path = ORBFINE_PATH;
  help.args = {"--help"};
  ProgramProcess h(help);
  ASSERT_EQ(h.wait(), 0);
  const std::set<std::string> listed = optionsOfHelp(h.output());
  ASSERT_GE(listed.size(), 6u);

  ProgramProcess::Setup s;
  s.path = "/bin/bash";
  s.args = {
      "--norc", "--noprofile", "-c",
      "source " ORBIT_COMPLETION
      "\n"
      "COMP_LINE='ORBFINE -'; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(ORBFINE -); COMP_CWORD=1\n"
      "_orbit_simulator ORBFINE - ORBFINE && printf '%s\\n' \"${COMPREPLY[@]}\""};
  ProgramProcess p(s);
  ASSERT_EQ(p.wait(), 0) << p.errors();
  std::set<std::string> offered;
  std::istringstream lines(p.output());
  for (std::string line; std::getline(lines, line);) offered.insert(line);
  EXPECT_EQ(offered, listed);
}

}  // namespace
