// SPDX-License-Identifier: MIT
// Whole processes of ORBFINE, started and measured (program_runs.h).
#include "bench/program_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#include "bench/measure.h"
#include "tests/program_process.h"

extern char** environ;

namespace bench {

namespace {

// The benchmark's environment without a desktop's variables, and with
// DISPLAY set to `display` when one is given.
class Environment {
 public:
  explicit Environment(const std::string& display) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")) continue;
      texts_.emplace_back(v);
    }
    if (!display.empty()) texts_.push_back("DISPLAY=" + display);
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// ORBFINE with its standard output (and error) on a pseudo-terminal of
// 25 x 80, as a user runs it. Its input is that terminal, or a pipe with
// given lines (then ORBFINE reads its answers from them). For the window,
// the environment offers SDL's offscreen driver, and a probe loaded into
// the process tells of every frame the window presents (present_probe.cpp)
// through a pipe of its own.
class OrbfineProcess {
 public:
  struct Setup {
    bool window = false;
    bool framebufferAcceleration =
        true;  // SDL_FRAMEBUFFER_ACCELERATION=1 (see loopWindow, loop_runs.h)
    std::optional<std::string> inputLines;  // standard input redirected
    std::string display;  // DISPLAY for a run in the terminal (a stale one), or none
  };

  explicit OrbfineProcess(const Setup& setup, std::vector<std::string> args = {})
      : process_(setupOf(setup, std::move(args))) {}

  double secondsSinceStart() const { return process_.secondsSinceStart(); }
  // Reads until the terminal shows `text` after what was found before
  // (true), or `seconds` pass (false).
  bool waitForText(std::string_view text, double seconds) {
    return process_.terminal().waitFor(static_cast<int>(seconds * 1000),
                                       [&](const std::string& out) {
                                         const std::size_t at = out.find(text, textFrom_);
                                         if (at == std::string::npos) return false;
                                         textFrom_ = at + text.size();
                                         return true;
                                       });
  }
  // Reads until the window has presented a frame with content (true).
  bool waitForContentFrame(double seconds) {
    return process_.waitForSide(seconds, [](const std::string& presents) {
      return presents.find('C') != std::string::npos;
    });
  }
  // Reads until the next frame begins on the terminal (its opening mark,
  // after everything read before): its place in the output, or none within
  // `seconds`. Frames a second are counted from such a frame to another
  // (see FrameSpan).
  std::optional<std::size_t> waitForFrame(double seconds) {
    const std::size_t from = process_.output().size();
    std::size_t at = std::string::npos;
    process_.terminal().waitFor(static_cast<int>(seconds * 1000), [&](const std::string& out) {
      at = out.find(kFrameMark, from);
      return at != std::string::npos;
    });
    if (at == std::string::npos) return std::nullopt;
    return at;
  }
  // Reads until the window presents again: the frames it has presented so
  // far, or none within `seconds`.
  std::optional<std::size_t> waitForPresent(double seconds) {
    const std::size_t before = process_.side().size();
    std::size_t now = before;
    process_.waitForSide(seconds, [&](const std::string& presents) {
      now = presents.size();
      return now > before;
    });
    if (now == before) return std::nullopt;
    return now;
  }
  // Reads for `seconds`; false when the process ended meanwhile.
  bool readFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return !process_.ended();
  }

  std::string terminalOutput() const { return process_.output(); }
  std::string presents() const { return process_.side(); }

  void type(std::string_view keys) { process_.send(keys); }
  void signal(int number) { process_.signal(number); }
  // The process's peak resident memory so far (VmHWM), in KiB. Not the
  // rusage of its end: a child's maxrss also counts the pages of the parent
  // it was started from, and this parent is large.
  long peakKiB() const { return process_.peakKiB(); }
  long residentKiB() const { return process_.residentKiB(); }
  // Waits for the end (killing it after 5 s).
  void finish() { process_.wait(5); }

 private:
  static constexpr int kProbeFd = 3;

  static testing_support::ProgramProcess::Setup setupOf(const Setup& setup,
                                                        std::vector<std::string> args) {
    testing_support::ProgramProcess::Setup s;
    s.path = ORBFINE_PATH;
    s.args = std::move(args);
    s.terminalOutput = s.terminalError = true;
    s.terminalInput = !setup.inputLines;
    s.input = setup.inputLines;
    s.screen = false;  // bytes only: the reader keeps up with any frame rate
    s.unsetPrefixes = {"SDL_"};
    s.env["LD_PRELOAD"] = std::nullopt;
    if (!setup.display.empty()) s.env["DISPLAY"] = setup.display;
    if (setup.window) {
      // Asked for by name, so that SDL_VIDEODRIVER counts as given (chosen
      // by itself the window would be tried only where a server listens,
      // and only with a desktop's own driver). Any DISPLAY will do: the
      // offscreen driver needs no server.
      s.args = {"--display=window"};
      s.env["DISPLAY"] = ":0";
      s.env["SDL_VIDEODRIVER"] = "offscreen";
      s.env["SDL_RENDER_DRIVER"] = "software";
      if (setup.framebufferAcceleration) s.env["SDL_FRAMEBUFFER_ACCELERATION"] = "1";
      s.env["LD_PRELOAD"] = PRESENT_PROBE_PATH;
      s.env["ORBIT_PRESENT_FD"] = std::to_string(kProbeFd);
      s.sidePipe = kProbeFd;
    }
    return s;
  }

  testing_support::ProgramProcess process_;
  std::size_t textFrom_ = 0;
};

// The texts the terminal shows, as UTF-8; none holds a blank, which the
// renderer may skip over with a cursor move.
constexpr std::string_view kRunQuestion = "(y/n)";
constexpr std::string_view kMinutesQuestion = "minites";
constexpr std::string_view kAngleQuestion = "惑星の公転方向";
constexpr std::string_view kSpeedQuestion = "地球の速度";
constexpr std::string_view kDistanceQuestion = "太陽からの距離";

// The answers of the steady orbit, as lines of redirected input.
constexpr std::string_view kSteadyOrbitLines = "y\n10\n0\n1\n1\n";

}  // namespace

// `printf 'n\n' | ORBFINE > /dev/null`: from the start of the process to its
// exit, which comes right after the first question was shown.
ProcessFigures redirectedStart() {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) fail("pipe");
  if (::write(in[1], "n\n", 2) != 2) fail("write");
  ::close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char path[] = ORBFINE_PATH;
  char* argv[] = {path, nullptr};
  Environment environment("");
  const SteadyClock::time_point start = SteadyClock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environment.get()) != 0) fail("posix_spawn");
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) fail("waitpid");
  ProcessFigures f;
  f.seconds = secondsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "orbit_bench: ORBFINE with redirected input ended badly\n");
    std::exit(2);
  }
  return f;
}

// A DISPLAY that names no server (nothing listens on its socket or port),
// as an SSH session's forwarding leaves it once gone: local by number, and
// SSH's own form.
std::string staleDisplay(bool ssh) {
  for (int n = 470 + static_cast<int>(getpid() % 300);; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(socket.c_str(), F_OK) == 0) continue;
    return (ssh ? "localhost:" : ":") + std::to_string(n) + (ssh ? ".0" : "");
  }
}

// Start to the first question in a pseudo-terminal; then "n". `display`:
// DISPLAY for the run (none when empty).
ProcessFigures terminalStart(const std::string& display) {
  OrbfineProcess::Setup setup;
  setup.display = display;
  OrbfineProcess p(setup);
  if (!p.waitForText(kRunQuestion, 5.0)) {
    std::fprintf(stderr, "orbit_bench: ORBFINE showed no first question on the terminal\n");
    std::exit(2);
  }
  const double seconds = p.secondsSinceStart();
  p.type("n\r");
  p.finish();
  ProcessFigures f;
  f.seconds = seconds;
  return f;
}

// ORBFINE in a pseudo-terminal through the questions, typed as a user
// types them, into the main loop (launch 0, 1, 1) with the real clock;
// counts what it writes for `seconds`, then ends it with SIGTERM and takes
// its peak memory.
RunningProcessFigures terminalRun(double seconds, const std::string& display) {
  OrbfineProcess::Setup setup;
  setup.display = display;
  OrbfineProcess p(setup);
  const std::pair<std::string_view, std::string_view> dialogue[] = {{kRunQuestion, "y\r"},
                                                                    {kMinutesQuestion, "10\r"},
                                                                    {kAngleQuestion, "0\r"},
                                                                    {kSpeedQuestion, "1\r"},
                                                                    {kDistanceQuestion, "1\r"}};
  for (const auto& [question, answer] : dialogue) {
    if (!p.waitForText(question, 5.0)) {
      std::fprintf(stderr, "orbit_bench: ORBFINE on the terminal did not ask \"%.*s\"\n",
                   static_cast<int>(question.size()), question.data());
      std::exit(2);
    }
    p.type(answer);
  }
  p.readFor(0.1);  // the last answer's frames, and the loop getting going
  // From the start of a frame to the start of another, `seconds` or a
  // little more later.
  const std::optional<std::size_t> from = p.waitForFrame(1.0);
  const SteadyClock::time_point start = SteadyClock::now();
  const bool running = p.readFor(seconds);
  const std::optional<std::size_t> to = p.waitForFrame(1.0);
  const double span = secondsSince(start);
  if (!running || !from || !to) {
    std::fprintf(stderr, "orbit_bench: ORBFINE left the main loop on the terminal\n");
    std::exit(2);
  }
  const std::string all = p.terminalOutput();
  const std::string_view written = std::string_view(all).substr(*from, *to - *from);
  RunningProcessFigures f;
  f.peakKiB = p.peakKiB();
  f.residentKiB = p.residentKiB();
  p.signal(SIGTERM);
  p.finish();
  f.bytesPerSecond = static_cast<double>(written.size()) / span;
  f.framesPerSecond = static_cast<double>(countMarks(written)) / span;
  return f;
}

// ORBFINE with its input and output redirected (the transcript), in the
// main loop of the steady orbit for `seconds`; its peak memory, in KiB.
long transcriptRunPeakKiB(double seconds, const std::string& display) {
  Environment environment(display);
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) fail("pipe");
  if (::write(in[1], kSteadyOrbitLines.data(), kSteadyOrbitLines.size()) !=
      static_cast<ssize_t>(kSteadyOrbitLines.size())) {
    fail("write");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char path[] = ORBFINE_PATH;
  char* argv[] = {path, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environment.get()) != 0) fail("posix_spawn");
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  long kib = -1;
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  if (FILE* f = std::fopen(status.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
  }
  siginfo_t info{};
  const bool endedEarly =
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ::close(in[1]);
  if (endedEarly) {
    std::fprintf(stderr, "orbit_bench: ORBFINE with redirected output left the main loop\n");
    std::exit(2);
  }
  return kib;
}

// ORBFINE --graphics=WHICH in a pseudo-terminal with its answers from
// redirected input (the questions are pictures in sixel): the bytes a
// second while the main loop runs on the real clock.
double pixelRunBytesPerSecond(const char* graphics, double seconds) {
  OrbfineProcess::Setup setup;
  setup.inputLines = std::string(kSteadyOrbitLines);
  OrbfineProcess p(setup, {std::string("--graphics=") + graphics});
  if (!p.readFor(0.4)) {  // through the questions into the loop
    std::fprintf(stderr, "orbit_bench: ORBFINE in %s left before its main loop\n", graphics);
    std::exit(2);
  }
  const std::size_t from = p.terminalOutput().size();
  const SteadyClock::time_point start = SteadyClock::now();
  if (!p.readFor(seconds)) {
    std::fprintf(stderr, "orbit_bench: ORBFINE in %s left the main loop\n", graphics);
    std::exit(2);
  }
  const std::size_t bytes = p.terminalOutput().size() - from;
  // The time the bytes came in, not the time asked for: a sleep ends late.
  const double span = secondsSince(start);
  p.signal(SIGTERM);
  p.finish();
  return static_cast<double>(bytes) / span;
}

// ORBFINE --graphics=WHICH at its first question, the terminal its
// keyboard: the bytes it sends in a second while nobody types (the
// question's picture is out before), and those one typed key brings (its
// echo and the cursor).
QuestionBytes pixelQuestionBytes(const char* graphics) {
  OrbfineProcess p({}, {std::string("--graphics=") + graphics});
  p.readFor(0.5);
  std::size_t from = p.terminalOutput().size();
  p.readFor(1.0);
  QuestionBytes q;
  q.idle = static_cast<double>(p.terminalOutput().size() - from);
  from = p.terminalOutput().size();
  p.type("y");
  p.readFor(0.3);
  q.key = static_cast<double>(p.terminalOutput().size() - from);
  p.type("\x03");
  p.readFor(0.2);
  p.signal(SIGTERM);
  p.finish();
  return q;
}

// The shared libraries of SDL that `ldd ORBFINE` lists.
std::vector<std::string> sdlLibraries() {
  std::vector<std::string> found;
  const std::string command = std::string("ldd '") + ORBFINE_PATH + "' 2>/dev/null";
  // The shell runs ldd on the program of this build, a path the build names.
  FILE* ldd = popen(command.c_str(), "r");  // NOLINT(cert-env33-c)
  if (ldd == nullptr) fail("ldd");
  char line[512];
  while (std::fgets(line, sizeof line, ldd) != nullptr) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const std::string_view name = text.substr(0, text.find_first_of(" \n"));
    if (name.find("SDL") != std::string_view::npos) found.emplace_back(name);
  }
  pclose(ldd);
  return found;
}

// Start to the first question in the window (its first frame with
// content), input "n"; none when ORBFINE does not open the window.
std::optional<ProcessFigures> windowStart(bool framebufferAcceleration) {
  OrbfineProcess::Setup setup;
  setup.window = true;
  setup.framebufferAcceleration = framebufferAcceleration;
  setup.inputLines = std::string("n\n");
  OrbfineProcess p(setup);
  if (!p.waitForContentFrame(5.0)) return std::nullopt;
  const double seconds = p.secondsSinceStart();
  p.finish();
  ProcessFigures f;
  f.seconds = seconds;
  return f;
}

// The window's process in the main loop: answers from redirected input,
// frames counted for `seconds`, then SIGTERM and its peak memory.
std::optional<RunningProcessFigures> windowRun(double seconds, bool framebufferAcceleration) {
  OrbfineProcess::Setup setup;
  setup.window = true;
  setup.framebufferAcceleration = framebufferAcceleration;
  setup.inputLines = std::string(kSteadyOrbitLines);
  OrbfineProcess p(setup);
  if (!p.waitForContentFrame(5.0)) return std::nullopt;
  p.readFor(0.2);  // through the questions into the loop
  // From a present to another, `seconds` or a little more later.
  const std::optional<std::size_t> from = p.waitForPresent(1.0);
  const SteadyClock::time_point start = SteadyClock::now();
  const bool running = p.readFor(seconds);
  const std::optional<std::size_t> to = p.waitForPresent(1.0);
  const double span = secondsSince(start);
  if (!running || !from || !to) {
    std::fprintf(stderr, "orbit_bench: ORBFINE left the main loop in the window\n");
    std::exit(2);
  }
  RunningProcessFigures f;
  f.peakKiB = p.peakKiB();
  p.signal(SIGTERM);
  p.finish();
  f.framesPerSecond = static_cast<double>(*to - *from) / span;
  return f;
}

}  // namespace bench
