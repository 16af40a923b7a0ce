// SPDX-License-Identifier: MIT
// The real programs from the outside: their options, exit statuses, which
// libraries a run loads (the window's and the PNG writer's modules only
// when they are needed), F12 in the terminal, a program without its
// modules, and the window through its module on an X server of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/modules.h"
#include "listeners.h"
#include "png_reader.h"
#include "program_process.h"
#include "x11_windows.h"
#include "x_server.h"

namespace {

using testing_support::Listener;
using testing_support::ProgramProcess;
using testing_support::XServer;

// A folder of its own, removed after the test.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/orbit-e2e-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }

 private:
  std::string path_;
};

ProgramProcess::Setup setupOf(std::vector<std::string> args, const char* path = ORBFINE_PATH) {
  ProgramProcess::Setup s;
  s.path = path;
  s.args = std::move(args);
  return s;
}

TEST(CommandLineEndToEnd, ABadOptionSaysOneLineAndEndsWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--bogus"}, "ORBFINE: unknown option '--bogus' (see ORBFINE --help)\n"},
      {{"--display=tty"},
       "ORBFINE: bad value 'tty' for --display: auto, window, terminal or transcript (see ORBFINE "
       "--help)\n"},
      {{"--scale=0"},
       "ORBFINE: bad value '0' for --scale: a whole number from 1 to 10 (see ORBFINE --help)\n"},
      {{"answers.txt"}, "ORBFINE: unexpected argument 'answers.txt' (see ORBFINE --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // On a terminal, so that taking it over would show.
    ProgramProcess::Setup s = setupOf(c.args);
    s.terminalInput = s.terminalOutput = true;
    ProgramProcess p(s);
    EXPECT_EQ(p.wait(), 2);
    EXPECT_EQ(p.errors(), c.line);
    EXPECT_EQ(p.output(), "");  // nothing else happens: no screen, no question
  }
}

TEST(CommandLineEndToEnd, HelpAndVersionOnStandardOutput) {
  {
    ProgramProcess p(setupOf({"--help"}, ORBWIDE_PATH));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.output().rfind("Usage: ORBWIDE [OPTION]...\n", 0), 0u) << p.output();
    EXPECT_NE(p.output().find("tolerance 5E-5"), std::string::npos);
    EXPECT_EQ(p.errors(), "");
  }
  {
    ProgramProcess p(setupOf({"-V"}));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.output().rfind("ORBFINE " ORBIT_VERSION, 0), 0u) << p.output();
    EXPECT_EQ(p.errors(), "");
  }
}

// Every line of either program's help fits a terminal of 80 columns (the
// help is ASCII: a byte is a column).
TEST(CommandLineEndToEnd, TheHelpFitsEightyColumns) {
  for (const char* path : {ORBFINE_PATH, ORBWIDE_PATH}) {
    SCOPED_TRACE(path);
    ProgramProcess p(setupOf({"--help"}, path));
    ASSERT_EQ(p.wait(), 0);
    const std::string help = p.output();
    std::size_t start = 0;
    int lines = 0;
    while (start < help.size()) {
      std::size_t end = help.find('\n', start);
      if (end == std::string::npos) end = help.size();
      const std::string line = help.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << line;
      ++lines;
      start = end + 1;
    }
    EXPECT_GT(lines, 10);
  }
}

TEST(CommandLineEndToEnd, HelpThatCannotBeWrittenIsAWriteError) {
  // Standard output on a full disk.
  ProgramProcess p(
      setupOf({"-c", std::string("exec ") + ORBFINE_PATH + " --help > /dev/full"}, "/bin/sh"));
  EXPECT_EQ(p.wait(), 1);
  EXPECT_EQ(p.errors(), "ORBFINE: write error: No space left on device\n");
}

TEST(CommandLineEndToEnd, TheWindowAskedForWithoutADesktopIsAnError) {
  ProgramProcess::Setup s = setupOf({"--display=window"});
  s.terminalInput = s.terminalOutput = true;
  ProgramProcess p(s);
  EXPECT_EQ(p.wait(), 1);
  EXPECT_EQ(p.errors(), "ORBFINE: no window: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
  EXPECT_EQ(p.output(), "");
}

TEST(CommandLineEndToEnd, TheDisplayOptionOverridesTheChoice) {
  {
    // A transcript on a terminal: plain text, no escape sequence.
    ProgramProcess::Setup s = setupOf({"--display=transcript"});
    s.terminalOutput = true;
    ProgramProcess p(s);
    p.send("n\n");
    p.closeInput();
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(p.output().find("(y/n)? n"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find('\x1b'), std::string::npos);
  }
  {
    // The terminal view into a pipe: the alternate screen and the frames.
    ProgramProcess p(setupOf({"--display=terminal"}));
    p.send("n\n");
    p.closeInput();
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(p.output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(p.output().find("\x1b[?1049l"), std::string::npos);
  }
}

// The program file needs no window library and no image library.
TEST(ModulesEndToEnd, TheProgramsLinkNoWindowOrImageLibrary) {
  for (const char* path : {ORBFINE_PATH, ORBWIDE_PATH}) {
    SCOPED_TRACE(path);
    ProgramProcess q(setupOf({path}, "/usr/bin/ldd"));
    ASSERT_EQ(q.wait(), 0);
    const std::string libraries = q.output();
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("SDL"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("png"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("X11"), std::string::npos) << libraries;
  }
}

// The terminal's pixels come from their module, loaded only when the
// terminal shows pixels: a run in braille (a terminal that answers
// nothing) loads neither it nor zlib; asked for by name, it is there.
TEST(ModulesEndToEnd, ThePixelModuleIsLoadedOnlyForPixels) {
  struct Case {
    std::vector<std::string> args;
    bool loaded;
  };
  for (const Case& c : {Case{{}, false}, Case{{"--graphics=braille"}, false},
                        Case{{"--graphics=kitty"}, true}, Case{{"--graphics=sixel"}, true}}) {
    const std::string trace = c.args.empty() ? "auto" : c.args[0];
    ProgramProcess::Setup s = setupOf(c.args);
    s.terminalInput = s.terminalOutput = true;
    ProgramProcess p(s);
    // The first frame is out (text or a picture), the questions asked.
    ASSERT_TRUE(p.waitForOutput("\x1b[?2026l")) << trace;
    p.terminal().settle(200);
    const std::string maps = p.maps();
    EXPECT_EQ(maps.find("orbit-pixels.so") != std::string::npos, c.loaded) << trace;
    EXPECT_EQ(maps.find("libz.so") != std::string::npos, c.loaded) << trace;
    EXPECT_EQ(maps.find("SDL"), std::string::npos) << trace;
    p.send("\x03");
    p.terminal().settle(100);
    p.signal(SIGTERM);
    p.wait();
  }
}

// Copied away from its modules, a run asked to show pixels shows braille
// and says why once the terminal is handed back.
TEST(ModulesEndToEnd, WithoutThePixelModuleTheTerminalShowsBrailleAndSaysWhy) {
  TempFolder folder;
  const std::string copy = folder.path() + "/ORBFINE";
  std::filesystem::copy_file(ORBFINE_PATH, copy);
  ProgramProcess::Setup s = setupOf({"--graphics=kitty"}, copy.c_str());
  s.terminalInput = s.terminalOutput = true;
  ProgramProcess p(s);
  ASSERT_TRUE(p.waitForOutput("(y/n)? "));
  EXPECT_EQ(p.output().find("\x1b_Ga=T"), std::string::npos);
  EXPECT_NE(p.output().find("\xe2\xa0"), std::string::npos) << "braille";
  EXPECT_EQ(p.errors(), "") << "nothing said while the terminal is the console";
  p.send("n\r");
  EXPECT_EQ(p.wait(), 0);
  const std::string modules =
      std::filesystem::path(folder.path() + "/../lib/orbfine/modules").lexically_normal();
  EXPECT_EQ(p.errors(),
            "ORBFINE: cannot load the terminal's pixels: orbit-pixels.so not found in " + modules +
                "; the terminal showed braille\n");
}

// A run in the terminal loads neither module until F12; the first picture
// loads the PNG writer (and still no window library), and the file holds
// the question's screen.
TEST(ModulesEndToEnd, TheTerminalLoadsThePngWriterAtTheFirstPictureOnly) {
  TempFolder pictures;
  ProgramProcess::Setup s = setupOf({});
  s.terminalInput = s.terminalOutput = true;
  s.env["XDG_PICTURES_DIR"] = pictures.path();
  s.env["XDG_CONFIG_HOME"] = pictures.path();  // no user-dirs.dirs there
  ProgramProcess p(s);
  ASSERT_TRUE(p.waitForOutput("(y/n)? "));
  EXPECT_EQ(p.maps().find("SDL"), std::string::npos);
  EXPECT_EQ(p.maps().find("png"), std::string::npos);
  EXPECT_EQ(p.maps().find("orbit-"), std::string::npos);

  const std::size_t shown = p.output().size();
  p.send("\x1b[24~");
  // One file once the picture has its name (written under a temporary
  // one first).
  ASSERT_TRUE(ProgramProcess::waitUntil(5, [&] {
    const std::vector<std::string> files = pictures.files();
    return files.size() == 1 && files[0][0] != '.' && p.maps().find("libpng") != std::string::npos;
  }));
  EXPECT_NE(p.maps().find("orbit-png.so"), std::string::npos);
  EXPECT_EQ(p.maps().find("SDL"), std::string::npos);
  const std::string name = pictures.files()[0];
  EXPECT_EQ(name.rfind("ORBFINE-", 0), 0u);
  EXPECT_EQ(name.size(), std::string("ORBFINE-20240101-120000.png").size()) << name;

  p.send("n\r");
  EXPECT_EQ(p.wait(), 0);
  // The picture changed nothing on the screen: the next bytes are the
  // echo of "n" and the end.
  EXPECT_EQ(p.output().substr(shown).find('\a'), std::string::npos);
  EXPECT_EQ(p.errors(), "");
  const testing_support::PngImage png = testing_support::readPng(pictures.path() + "/" + name);
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  // The question in white on row 1.
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 160; ++x)
      lit += png.pixels[static_cast<std::size_t>(y) * 640 + x] == 0xFFFFFF;
  }
  EXPECT_GT(lit, 100);
}

// F12 while the orbit runs in the terminal: the picture lands in the
// pictures folder that the user directories name under HOME (not in
// XDG_PICTURES_DIR, which they override), and tells the program and
// version, the launch as typed, the days shown and when it was taken.
TEST(ModulesEndToEnd, APictureGoesToTheUserDirsFolderAndTellsTheRun) {
  TempFolder home;
  TempFolder elsewhere;
  std::filesystem::create_directories(home.path() + "/.config");
  std::filesystem::create_directories(home.path() + "/Bilder");
  {
    std::FILE* f = std::fopen((home.path() + "/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", f);
    std::fclose(f);
  }
  ProgramProcess::Setup s = setupOf({});
  s.terminalInput = s.terminalOutput = true;
  s.env["HOME"] = home.path();
  s.env["XDG_CONFIG_HOME"] = std::nullopt;
  s.env["XDG_PICTURES_DIR"] = elsewhere.path();
  s.env["TZ"] = "UTC0";
  ProgramProcess p(s);
  ASSERT_TRUE(p.waitForOutput("(y/n)? "));
  // The angle in full-width digits, the speed with blanks.
  p.send("y\r1\r\xef\xbc\x90\r 1 \r1\r");
  ASSERT_TRUE(p.terminal().waitForScreen("days"));
  const std::time_t before = std::time(nullptr);
  p.send("\x1b[24~");
  // Done once the picture has its name (it is written under a hidden
  // temporary one first).
  auto named = [&] {
    for (const auto& e : std::filesystem::directory_iterator(home.path() + "/Bilder")) {
      if (e.path().filename().string()[0] != '.') return true;
    }
    return false;
  };
  ASSERT_TRUE(ProgramProcess::waitUntil(5, named));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 128 + SIGTERM);
  EXPECT_TRUE(elsewhere.files().empty());

  std::string path;
  for (const auto& e : std::filesystem::directory_iterator(home.path() + "/Bilder")) {
    path = e.path();
  }
  const testing_support::PngTextChunks read = testing_support::readPngTexts(path);
  ASSERT_EQ(read.error, "");
  std::map<std::string, std::string> texts;
  for (const auto& chunk : read.chunks) texts[chunk.keyword] = chunk.text;
  // The version, with the checkout's description where there is one.
  EXPECT_EQ(texts["Software"].rfind("ORBFINE " ORBIT_VERSION, 0), 0u) << texts["Software"];
  EXPECT_EQ(texts["Launch angle"], "０");
  EXPECT_EQ(texts["Launch speed"], " 1 ");
  EXPECT_EQ(texts["Launch distance"], "1");
  // Some days have gone by, shown as a number, as row 25 shows it: a
  // shorter text (a whole number of days ends in a blank) leaves the
  // older digits behind it, " 7734 969".
  const std::string& days = texts["Elapsed days"];
  ASSERT_FALSE(days.empty());
  EXPECT_TRUE(days[0] >= '0' && days[0] <= '9') << days;
  EXPECT_EQ(days.find_first_not_of("0123456789. "), std::string::npos) << days;
  // When it was taken, in UTC here: within a few seconds of F12.
  std::tm taken{};
  ASSERT_NE(strptime(texts["Creation Time"].c_str(), "%Y-%m-%dT%H:%M:%S+00:00", &taken), nullptr)
      << texts["Creation Time"];
  const std::time_t at = timegm(&taken);
  EXPECT_GE(at, before - 1);
  EXPECT_LE(at, before + 5);
  EXPECT_EQ(texts.size(), 6u);
}

// A program copied away from its modules: the window asked for is an
// error that names what is missing; chosen by itself it gives way to the
// terminal with a word; F12 rings the bell and says why once the terminal
// is handed back.
TEST(ModulesEndToEnd, WithoutItsModulesTheProgramSaysWhatIsMissing) {
  TempFolder folder;
  const std::string copy = folder.path() + "/ORBFINE";
  std::filesystem::copy_file(ORBFINE_PATH, copy);
  const std::string modules =
      std::filesystem::path(folder.path() + "/../lib/orbfine/modules").lexically_normal();
  const std::string windowMissing =
      "cannot load the window: orbit-window.so not found in " + modules;
  {
    ProgramProcess::Setup s = setupOf({"--display=window"}, copy.c_str());
    s.terminalInput = s.terminalOutput = true;
    s.env["DISPLAY"] = ":999";
    ProgramProcess p(s);
    EXPECT_EQ(p.wait(), 1);
    EXPECT_EQ(p.errors(), "ORBFINE: no window: " + windowMissing + "\n");
    EXPECT_EQ(p.output(), "");
  }
  {
    // Something listens where DISPLAY points, so the window is tried.
    const Listener desktop = Listener::tcp(200 + static_cast<int>(getpid() % 300));
    ProgramProcess::Setup s = setupOf({}, copy.c_str());
    s.terminalInput = s.terminalOutput = true;
    s.env["DISPLAY"] = "127.0.0.1:" + std::to_string(desktop.display());
    s.env["XDG_PICTURES_DIR"] = folder.path();
    s.env["XDG_CONFIG_HOME"] = folder.path();  // no user-dirs.dirs there
    ProgramProcess p(s);
    ASSERT_TRUE(p.waitForOutput("(y/n)? "));
    // Standard error has a reader of its own: what came before the
    // question may still be on its way.
    ProgramProcess::waitUntil(2, [&] { return p.errors().find('\n') != std::string::npos; });
    EXPECT_EQ(p.errors(), "ORBFINE: " + windowMissing + "; the terminal serves instead\n");
    // The question's frame may still be on its way too: its end first.
    ASSERT_TRUE(ProgramProcess::waitUntil(5, [&] {
      const std::string out = p.output();
      return out.find("\x1b[?2026l", out.find("(y/n)? ")) != std::string::npos;
    }));
    const std::size_t shown = p.output().size();
    p.send("\x1b[24~");
    ASSERT_TRUE(ProgramProcess::waitUntil(5, [&] { return p.output().size() > shown; }));
    EXPECT_EQ(p.output().substr(shown), "\a");
    p.send("n\r");
    EXPECT_EQ(p.wait(), 0);
    const std::string errors = p.errors();
    const std::size_t at = errors.find("ORBFINE: cannot save ORBFINE-");
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_NE(errors.find(".png in " + folder.path() +
                              ": cannot load the PNG writer: orbit-png.so not found",
                          at),
              std::string::npos)
        << errors;
    EXPECT_EQ(folder.files().size(), 1u);  // the program alone: no picture
  }
}

// One folder: the build tree for its own programs, else the install's
// module folder seen from the program's (never the program's own).
TEST(Modules, AreLoadedFromTheBuildTreeOrTheInstallsModuleFolderOnly) {
  struct Case {
    const char* program;
    const char* buildFolder;
    const char* folder;
  };
  const Case cases[] = {
      {"/usr/bin/ORBFINE", "/home/u/build", "/usr/lib/orbfine/modules"},
      {"/home/u/.local/bin/ORBWIDE", "", "/home/u/.local/lib/orbfine/modules"},
      {"/home/u/build/ORBFINE", "/home/u/build", "/home/u/build"},
      // A copy of the build's program elsewhere is no program of the build.
      {"/tmp/x/ORBFINE", "/home/u/build", "/tmp/lib/orbfine/modules"},
      {"/home/u/build/sub/ORBFINE", "/home/u/build", "/home/u/build/lib/orbfine/modules"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::moduleFolder(c.program, c.buildFolder), c.folder) << c.program;
  }
}

// Chosen by itself, the window is tried only where a server listens: a
// DISPLAY that names none (X by socket or TCP, Wayland) gives the terminal
// with neither the window module nor SDL loaded; a server that listens but
// will not serve (an SSH forwarding whose desktop has gone) gets the
// module loaded, and unloaded again, SDL with it, once no window opens.
TEST(ModulesEndToEnd, AStaleDisplayLoadsNoWindowAndOneThatWillNotServeIsUnloaded) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    bool listening;
  };
  Listener forwarding = Listener::tcp(600 + static_cast<int>(getpid() % 300));
  const int freeDisplay = 59000 - static_cast<int>(getpid() % 500);
  const Case cases[] = {
      {"a local display with no server", {{"DISPLAY", ":" + std::to_string(freeDisplay)}}, false},
      {"SSH's forwarding gone",
       {{"DISPLAY", "localhost:" + std::to_string(freeDisplay) + ".0"}},
       false},
      {"a Wayland display with no compositor",
       {{"WAYLAND_DISPLAY", "wayland-stale"}, {"XDG_RUNTIME_DIR", "/tmp"}},
       false},
      {"a forwarding that accepts and closes",
       {{"DISPLAY", "127.0.0.1:" + std::to_string(forwarding.display())}},
       true},
  };
  long stalePeak = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramProcess::Setup s = setupOf({});
    s.terminalInput = s.terminalOutput = true;
    s.unsetPrefixes = {"SDL_"};
    for (const auto& [name, value] : c.env) s.env[name] = value;
    ProgramProcess p(s);
    ASSERT_TRUE(p.waitForOutput("(y/n)? ")) << p.errors();
    const std::string maps = p.maps();
    EXPECT_EQ(maps.find("orbit-window.so"), std::string::npos);
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos);
    // The peak tells whether SDL and its libraries were loaded at all
    // (some 5 MiB of them).
    const long peak = p.peakKiB();
    if (c.listening) {
      EXPECT_GT(peak, stalePeak + 2048) << "SDL was loaded for the stale displays too, or not here";
    } else {
      stalePeak = std::max(stalePeak, peak);
    }
    p.send("n\r");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.errors(), "");
  }
}

// On a desktop the window is chosen by itself: the window module and SDL
// are loaded then, the window shows the run, and answers still come from
// redirected input.
TEST(ModulesEndToEnd, TheWindowComesFromItsModule) {
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb to show a window on";
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "--display=window" : "auto");
    ProgramProcess::Setup s =
        setupOf(asked ? std::vector<std::string>{"--display=window", "--scale=1"}
                      : std::vector<std::string>{});
    s.terminalOutput = true;  // auto takes the window only for a terminal's program
    s.env["DISPLAY"] = x.display();
    ProgramProcess p(s);
    ASSERT_TRUE(ProgramProcess::waitUntil(10, [&] {
      const std::string maps = p.maps();
      return maps.find("orbit-window.so") != std::string::npos &&
             maps.find("libSDL2") != std::string::npos;
    })) << p.errors();
    p.send("n\n");
    EXPECT_EQ(p.wait(), 0) << p.errors();
    EXPECT_EQ(p.output(), "");  // the terminal is left alone
  }
}

// As a desktop entry starts it: no terminal at all, standard input and
// output /dev/null. The window opens and waits for keys typed in it (the
// /dev/null holds no answers that could end the run) until it is ended.
TEST(ModulesEndToEnd, StartedAsTheDesktopEntryDoesTheWindowWaitsForItsKeys) {
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb to show a window on";
  ProgramProcess::Setup s = setupOf({"--display=window"});
  s.inputFile = "/dev/null";
  s.outputFile = "/dev/null";
  s.env["DISPLAY"] = x.display();
  ProgramProcess p(s);
  ASSERT_TRUE(ProgramProcess::waitUntil(10, [&] {
    return p.maps().find("orbit-window.so") != std::string::npos;
  })) << p.errors();
  // Still there a while later: the first question waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
  EXPECT_EQ(p.wait(), 128 + SIGTERM);
}

// The window's class is what the desktop entry's StartupWMClass says, so
// that a desktop counts the window as the entry's: each program started
// as its entry's Exec line starts it.
TEST(ModulesEndToEnd, TheWindowsClassIsItsDesktopEntrysStartupWMClass) {
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb to show a window on";
  for (const char* program : {"ORBFINE", "ORBWIDE"}) {
    SCOPED_TRACE(program);
    std::string entryName(program);
    for (char& c : entryName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::ifstream entry(std::string(ORBIT_DESKTOP_ENTRIES) + "/" + entryName + ".desktop");
    ASSERT_TRUE(entry) << entryName;
    std::string line, exec, wmClass;
    while (std::getline(entry, line)) {
      if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
      if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
    }
    ASSERT_EQ(exec, std::string(program) + " --display=window");
    EXPECT_EQ(wmClass, entryName);

    ProgramProcess::Setup s = setupOf(
        {"--display=window"}, std::string(program) == "ORBFINE" ? ORBFINE_PATH : ORBWIDE_PATH);
    s.inputFile = "/dev/null";
    s.outputFile = "/dev/null";
    s.env["DISPLAY"] = x.display();
    ProgramProcess p(s);
    std::vector<testing_support::X11Window> windows;
    ASSERT_TRUE(ProgramProcess::waitUntil(10, [&] {
      windows.clear();
      for (const auto& w : testing_support::x11Windows(x.display())) {
        if (w.title == program) windows.push_back(w);
      }
      return !windows.empty();
    })) << p.errors();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].className, wmClass);
    EXPECT_EQ(windows[0].classClass, wmClass);
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 128 + SIGTERM);
  }
}

}  // namespace
