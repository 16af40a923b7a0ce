// The real programs from the outside: their options, exit statuses, which
// libraries a run loads (the window's and the PNG writer's modules only
// when they are needed), F12 in the terminal, a program without its
// modules, and the window through its module on an X server of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/modules.h"
#include "listeners.h"
#include "png_reader.h"
#include "program_process.h"

namespace {

using testing_support::Listener;
using testing_support::ProgramProcess;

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

// A run in the terminal loads neither module until F12; the first picture
// loads the PNG writer (and still no window library), and the file holds
// the question's screen.
TEST(ModulesEndToEnd, TheTerminalLoadsThePngWriterAtTheFirstPictureOnly) {
  TempFolder pictures;
  ProgramProcess::Setup s = setupOf({});
  s.terminalInput = s.terminalOutput = true;
  s.env["XDG_PICTURES_DIR"] = pictures.path();
  ProgramProcess p(s);
  ASSERT_TRUE(p.waitForOutput("(y/n)? "));
  EXPECT_EQ(p.maps().find("SDL"), std::string::npos);
  EXPECT_EQ(p.maps().find("png"), std::string::npos);
  EXPECT_EQ(p.maps().find("orbit-"), std::string::npos);

  const std::size_t shown = p.output().size();
  p.send("\x1b[24~");
  ASSERT_TRUE(ProgramProcess::waitUntil(5, [&] {
    return pictures.files().size() == 1 && p.maps().find("libpng") != std::string::npos;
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

// A program copied away from its modules: the window asked for is an
// error that names what is missing; chosen by itself it gives way to the
// terminal with a word; F12 rings the bell and says why once the terminal
// is handed back.
TEST(ModulesEndToEnd, WithoutItsModulesTheProgramSaysWhatIsMissing) {
  TempFolder folder;
  const std::string copy = folder.path() + "/ORBFINE";
  std::filesystem::copy_file(ORBFINE_PATH, copy);
  const std::string windowMissing =
      "cannot load the window: orbit-window.so not found (looked for " + folder.path() +
      "/orbit-window.so, " + folder.path() + "/../lib/orbfine/modules/orbit-window.so)";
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
      {"SSH's forwarding gone", {{"DISPLAY", "localhost:" + std::to_string(freeDisplay) + ".0"}},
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

TEST(Modules, AreLookedForBesideTheProgramThenInTheInstallsLibFolder) {
  EXPECT_EQ(app::moduleCandidates("/usr/bin/ORBFINE", "orbit-window.so"),
            (std::vector<std::string>{"/usr/bin/orbit-window.so",
                                      "/usr/bin/../lib/orbfine/modules/orbit-window.so"}));
  EXPECT_EQ(app::moduleCandidates("/home/u/build/ORBWIDE", "orbit-png.so"),
            (std::vector<std::string>{"/home/u/build/orbit-png.so",
                                      "/home/u/build/../lib/orbfine/modules/orbit-png.so"}));
}

// An X server of the test's own (Xvfb), when one is installed.
class XServer {
 public:
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      // -noreset: as a desktop, whose session stays connected, the server
      // does not reset itself each time its last client (a program run by
      // the test) leaves, refusing the next one for a moment.
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number and a line end once it accepts
    // clients; a read may bring part of it.
    std::string number;
    for (int waited = 0; waited < 10000 && number.find('\n') == std::string::npos;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) != 1) {
        waited += 100;
        continue;
      }
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // Xvfb ended without a display
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const std::size_t end = number.find('\n');
    if (end != std::string::npos && end > 0 &&
        number.find_first_not_of("0123456789") == end) {
      display_ = ":" + number.substr(0, end);
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // empty: none

 private:
  pid_t pid_ = -1;
  std::string display_;
};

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

}  // namespace
