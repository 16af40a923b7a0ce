// SPDX-License-Identifier: MIT
// The whole-loop benchmark and the table of figures against their targets.
//
// In one run, so that the ratios hold on a noisy machine:
//  - the kernels (kernels.cpp) under Google Benchmark, repetitions
//    interleaved, medians;
//  - the integrator alone, timed as the loop is, in each repetition;
//  - the real main line of sim::Program, driven by scripted answers (launch
//    0, 1, 1) and a clock that is the real one until it shows the first stop
//    checkpoint after N passes (answered "y"), on each display in turn:
//    none, the transcript (to /dev/null), the terminal (its output read
//    from a pseudo-terminal by a thread that counts bytes and frames), the
//    window (SDL's offscreen driver); several repetitions, the displays
//    one after the other within each, medians;
//  - whole processes of ORBFINE: start to the first question with standard
//    input and output redirected, in a pseudo-terminal and in the window;
//    and runs of the main loop in a pseudo-terminal and in the window for
//    peak memory and the frames (and bytes) the real process sends.
//
// Flags: --reps=N (repetitions of the loop, default 21), --loop-seconds=S
// (length of one loop run, default 0.15), --startups=N (processes per
// start-up figure, default 15); any --benchmark_* flag goes to Google
// Benchmark. ORBIT_BENCH_TRACE=1 shows every repetition.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/listeners.h"
#include "tests/program_process.h"
#include "displays/terminal/pixels/painters.h"
#include "displays/terminal/terminal_display.h"
#include "displays/transcript/transcript_display.h"
#include "displays/window/window_display.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "orbit_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

/*** The kernels, under Google Benchmark ***/

// Keeps the median of every kernel, in seconds per item.
class MedianReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "orbit_bench: %s: %s\n", run.benchmark_name().c_str(),
                     run.error_message.c_str());
        continue;
      }
      // With a single repetition there is no aggregate: the run is the figure.
      const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!isMedian && !(run.run_type == Run::RT_Iteration && run.repetitions <= 1)) continue;
      secondsPerItem[run.run_name.function_name] = run.GetAdjustedRealTime() / unitsPerSecond(run);
    }
  }
  std::map<std::string, double> secondsPerItem;

 private:
  static double unitsPerSecond(const Run& run) {
    switch (run.time_unit) {
      case benchmark::kNanosecond: return 1e9;
      case benchmark::kMicrosecond: return 1e6;
      case benchmark::kMillisecond: return 1e3;
      case benchmark::kSecond: return 1.0;
    }
    return 1e9;
  }
};

/*** Where the loop runs ***/

// While the loop runs, it stays on the CPU it started on, for every display
// alike, so that the ratios between displays do not depend on where the
// scheduler puts each run; the process's other threads keep off that CPU.
// Processes started later get the whole machine back.
class LoopCpu {
 public:
  static void pin() {
    if (sched_getaffinity(0, sizeof all_, &all_) != 0 || CPU_COUNT(&all_) < 2) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    others_ = all_;
    CPU_CLR(cpu, &others_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  static void release() {
    if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
    pinned_ = false;
  }
  // Moves every other thread of the process off the loop's CPU: the
  // terminal's reader, and whatever threads a display's libraries started
  // (Mesa's rasterizer has a few), as the scheduler would in a process of
  // their own.
  static void moveOtherThreadsOff() {
    if (!pinned_) return;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent* entry = readdir(tasks)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (tid > 0 && tid != self) sched_setaffinity(tid, sizeof others_, &others_);
    }
    closedir(tasks);
  }

 private:
  static inline cpu_set_t all_{};
  static inline cpu_set_t others_{};
  static inline bool pinned_ = false;
};

/*** The pseudo-terminal a terminal display writes to ***/

// The mark that opens every frame the terminal display sends.
constexpr std::string_view kFrameMark = "\x1b[?2026h";

// Counts the bytes of every frame sent into `master`, and notes the time
// each frame's opening mark is read, split across reads or not.
class FrameCounter {
 public:
  void feed(const char* data, std::size_t n) {
    const SteadyClock::time_point now = SteadyClock::now();
    bytes.fetch_add(n, std::memory_order_relaxed);
    carry_.append(data, n);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t at = carry_.find(kFrameMark); at != std::string::npos;
         at = carry_.find(kFrameMark, at + 1)) {
      times_.push_back(now);
    }
    // Shorter than a mark: nothing counted twice, nothing split missed.
    if (carry_.size() >= kFrameMark.size()) carry_.erase(0, carry_.size() - (kFrameMark.size() - 1));
  }
  std::vector<SteadyClock::time_point> frameTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  std::atomic<std::uint64_t> bytes{0};

 private:
  std::string carry_;
  mutable std::mutex mutex_;
  std::vector<SteadyClock::time_point> times_;
};

// A pseudo-terminal of 25 x 80 whose master side a thread drains, as a
// terminal emulator would, counting bytes and frames.
class PtyReader {
 public:
  PtyReader() : terminal_(options(counter_)) {}

  int slave() const { return terminal_.slave(); }
  // The terminal's pixel fields, for a cell of `width` x `height` pixels.
  void setCellPixels(int width, int height) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ws.ws_xpixel = static_cast<unsigned short>(80 * width);
    ws.ws_ypixel = static_cast<unsigned short>(25 * height);
    ioctl(terminal_.master(), TIOCSWINSZ, &ws);
  }
  std::uint64_t bytes() const { return counter_.bytes.load(); }
  std::vector<SteadyClock::time_point> frameTimes() const { return counter_.frameTimes(); }
  // Waits until the reader has everything written so far.
  void settle() const {
    for (;;) {
      const std::uint64_t before = bytes();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      if (bytes() == before) return;
    }
  }

 private:
  static testing_support::PseudoTerminal::Options options(FrameCounter& counter) {
    testing_support::PseudoTerminal::Options o;
    o.screen = false;  // bytes only, as fast as the display writes them
    o.onBytes = [&counter](const char* data, std::size_t n) { counter.feed(data, n); };
    return o;
  }

  FrameCounter counter_;  // before the terminal, whose reader feeds it
  testing_support::PseudoTerminal terminal_;
};

/*** The main loop on each display ***/


// Frames a second are counted from frame to frame: the intervals between
// the first frame and the last of a run, over the time from the one to the
// other. Counting the frames that fall within the run instead counts fence
// posts: a run starts and ends at the same places of the pacer's rhythm
// every time (the questions before it set that rhythm), a little before a
// frame and a little after one, so that it holds one frame more than its
// intervals (9 frames in 142 ms of 17 ms intervals: 63 a second from a
// display that keeps to 59).
struct FrameSpan {
  double intervals = 0;
  double seconds = 0;
};

// The frames of `times` within [start, end] as intervals and their span.
FrameSpan frameSpan(const std::vector<SteadyClock::time_point>& times, SteadyClock::time_point start,
                    SteadyClock::time_point end) {
  std::optional<SteadyClock::time_point> first, last;
  double frames = 0;
  for (const SteadyClock::time_point t : times) {
    if (t < start || t > end) continue;
    if (!first) first = t;
    last = t;
    ++frames;
  }
  FrameSpan s;
  if (frames < 2) return s;
  s.intervals = frames - 1;
  s.seconds = std::chrono::duration<double>(*last - *first).count();
  return s;
}

struct LoopFigures {
  double passesPerSecond = 0;
  double bytesPerSecond = 0;  // written to the terminal while the loop ran
  FrameSpan frames;           // presented while the loop ran
};

// What a display case lets the timing see: bytes so far, the times of the
// frames so far, and a wait until everything sent has been counted.
struct Probe {
  std::function<std::uint64_t()> bytes = [] { return std::uint64_t{0}; };
  std::function<std::vector<SteadyClock::time_point>()> frameTimes = [] {
    return std::vector<SteadyClock::time_point>{};
  };
  std::function<void()> settle = [] {};
};

// Runs the real main line on `display` for `passes` timed passes. Timing
// starts at a clock reading an eighth of that into the loop and stops at
// the reading that shows the checkpoint, `passes` passes later; the
// questions before and the stop question after lie outside it.
LoopFigures timeLoop(console::Display& display, long long passes, const Probe& probe,
                     sim::Redraw redraw = sim::Redraw::kLazy) {
  // On the heap, as every case's: the screen's place in memory (its
  // alignment) then cannot differ from one display to the next.
  const auto rigOnHeap = std::make_unique<bench::ProgramRig>(display, redraw);
  bench::ProgramRig& rig = *rigOnHeap;
  SteadyClock::time_point start, end;
  std::uint64_t bytes0 = 0, bytes1 = 0;
  // Every case waits the same before the timing starts; the terminal's
  // reader gets the frames of the questions counted out of the way. Then
  // the loop runs a while untimed, so that the wait (the processor's
  // clock and caches after a sleep) weighs on no display's figure.
  rig.clock.at(1, [&] {
    LoopCpu::moveOtherThreadsOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    probe.settle();
  });
  const long long warm = std::max(1LL, passes / 8);
  rig.clock.at(1 + warm, [&] {
    bytes0 = probe.bytes();
    start = SteadyClock::now();
  });
  rig.clock.at(1 + warm + passes, [&] {
    end = SteadyClock::now();
    probe.settle();
    bytes1 = probe.bytes();
  });
  if (rig.run() != sim::EndReason::kStopped || rig.program.passes() < static_cast<unsigned long long>(passes)) {
    std::fprintf(stderr, "orbit_bench: the main loop did not run to its stop question\n");
    std::exit(2);
  }
  // Between the reading of pass 1 + warm and that of pass 1 + warm +
  // passes lie `passes` passes.
  const double seconds = std::chrono::duration<double>(end - start).count();
  LoopFigures f;
  f.passesPerSecond = static_cast<double>(passes) / seconds;
  f.bytesPerSecond = static_cast<double>(bytes1 - bytes0) / seconds;
  f.frames = frameSpan(probe.frameTimes(), start, end);
  return f;
}

// The integrator alone for the same passes, timed as the loop is (on the
// loop's CPU, within the same repetition): the floor of the cost ratio.
double integratorAlone(long long passes) {
  sim::OrbitState s = bench::steadyOrbit();
  const SteadyClock::time_point start = SteadyClock::now();
  for (long long i = 0; i < passes; ++i) {
    sim::integrateStep(s);
    sim::finishStep(s);
    sim::adaptTimeStep(s);
  }
  const double seconds = secondsSince(start);
  benchmark::DoNotOptimize(s);
  return static_cast<double>(passes) / seconds;
}

LoopFigures loopNoDisplay(long long passes, sim::Redraw redraw = sim::Redraw::kLazy) {
  bench::NullDisplay display;
  return timeLoop(display, passes, Probe{}, redraw);
}

LoopFigures loopTranscript(long long passes) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail("/dev/null");
  LoopFigures f;
  {
    displays::transcript::TranscriptDisplay display(fd);
    f = timeLoop(display, passes, Probe{});
  }
  ::close(fd);
  return f;
}

// A terminal cell in pixels as xterm and kitty have it with a 10 to 11
// point font: the sixel images are drawn at this size.
constexpr int kCellPixelWidth = 10;
constexpr int kCellPixelHeight = 20;

// `graphics`: braille, or the plane in pixels as that terminal shows it.
LoopFigures loopTerminal(long long passes,
                         displays::terminal::GraphicsChoice graphics = displays::terminal::GraphicsChoice::kBraille) {
  PtyReader pty;
  pty.setCellPixels(kCellPixelWidth, kCellPixelHeight);
  LoopFigures f;
  {
    // Keys come from the script: the terminal is only the display here.
    displays::terminal::TerminalDisplay display(
        -1, pty.slave(), {graphics, displays::terminal::pixels::directPainters()});
    Probe probe;
    probe.bytes = [&pty] { return pty.bytes(); };
    probe.frameTimes = [&pty] { return pty.frameTimes(); };
    probe.settle = [&pty] { pty.settle(); };
    f = timeLoop(display, passes, probe);
  }  // the terminal is handed back before the reader stops
  return f;
}

// The times of the frames the window presents in this process (on the
// loop's thread): SDL_RenderPresent is defined here, so the window's calls
// come here first and go on to SDL's own. (Should the window come from a
// module loaded at run time, this symbol must be in the benchmark's dynamic
// symbol table for the module to find it first: link with
// -Wl,--export-dynamic-symbol=SDL_RenderPresent.)
std::vector<SteadyClock::time_point> windowPresents;

// The one place where the benchmark makes a window display; it throws
// std::runtime_error when there is none.
std::unique_ptr<console::Display> openWindow() {
  return std::make_unique<displays::window::WindowDisplay>("ORBFINE");
}

// The window on SDL's offscreen driver with the software renderer (as the
// window's tests run it): no desktop needed, and every frame is really
// composed, copied and scaled. The window asks SDL for a surface in plain
// memory itself; with `framebufferAcceleration` the environment overrides
// that (SDL_FRAMEBUFFER_ACCELERATION=1, as a user may), and SDL puts the
// window's surface behind an OpenGL texture when it finds OpenGL (here
// Mesa's software rasterizer).
std::optional<LoopFigures> loopWindow(long long passes, bool framebufferAcceleration) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  if (framebufferAcceleration) {
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
  } else {
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");  // as the window itself asks: plain memory
  }
  try {
    const std::unique_ptr<console::Display> display = openWindow();
    Probe probe;
    windowPresents.clear();
    probe.frameTimes = [] { return windowPresents; };
    return timeLoop(*display, passes, probe);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "orbit_bench: no window: %s\n", e.what());
    return std::nullopt;
  }
}

/*** Whole processes of ORBFINE ***/

struct ProcessFigures {
  double seconds = 0;  // to the first question
};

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
    bool framebufferAcceleration = true;    // SDL_FRAMEBUFFER_ACCELERATION=1 (see loopWindow)
    std::optional<std::string> inputLines;  // standard input redirected
    std::string display;  // DISPLAY for a run in the terminal (a stale one), or none
  };

  explicit OrbfineProcess(const Setup& setup, std::vector<std::string> args = {})
      : process_(setupOf(setup, std::move(args))) {}

  double secondsSinceStart() const { return process_.secondsSinceStart(); }
  // Reads until the terminal shows `text` after what was found before
  // (true), or `seconds` pass (false).
  bool waitForText(std::string_view text, double seconds) {
    return process_.terminal().waitFor(static_cast<int>(seconds * 1000), [&](const std::string& out) {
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

std::size_t countMarks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find(kFrameMark); at != std::string_view::npos; at = text.find(kFrameMark, at + 1)) ++n;
  return n;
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
ProcessFigures terminalStart(const std::string& display = "") {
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

struct RunningProcessFigures {
  long peakKiB = 0;
  long residentKiB = 0;  // at the end of the run
  double bytesPerSecond = 0;
  double framesPerSecond = 0;
};

// ORBFINE in a pseudo-terminal through the questions, typed as a user
// types them, into the main loop (launch 0, 1, 1) with the real clock;
// counts what it writes for `seconds`, then ends it with SIGTERM and takes
// its peak memory.
RunningProcessFigures terminalRun(double seconds, const std::string& display = "") {
  OrbfineProcess::Setup setup;
  setup.display = display;
  OrbfineProcess p(setup);
  const std::pair<std::string_view, std::string_view> dialogue[] = {
      {kRunQuestion, "y\r"}, {kMinutesQuestion, "10\r"}, {kAngleQuestion, "0\r"},
      {kSpeedQuestion, "1\r"}, {kDistanceQuestion, "1\r"}};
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
long transcriptRunPeakKiB(double seconds, const std::string& display = "") {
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
struct QuestionBytes {
  double idle = 0;
  double key = 0;
};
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
  FILE* ldd = popen(command.c_str(), "r");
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

/*** The table ***/

struct Options {
  // Many short repetitions: on a shared machine the speed drifts over
  // seconds, and a display run held against the runs with none right before
  // and after it, a fraction of a second apart, sees the same machine.
  int reps = 21;
  double loopSeconds = 0.15;
  int startups = 15;
  // The browser build's folder (build-web/) for the page's figure, with
  // bench/page_rate.js and node's modules; empty: none (n/a).
  std::string pageSite;
  // The browser's threads are not pinned as the native loop is: more
  // windows than the loop's own repetitions, so that the median holds.
  int pageReps = 9;
};

std::string fmt(const char* format, double value) {
  if (std::isnan(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void row(const std::string& figure, const std::string& target, const std::string& measured,
         const std::string& verdict) {
  std::printf("| %-54s | %-22s | %-26s | %-7s |\n", figure.c_str(), target.c_str(), measured.c_str(),
              verdict.c_str());
}

// Each figure beside its target: MET or MISS (n/a when it could not be
// measured here).
const char* verdict(double value, bool met) {
  return std::isnan(value) ? "n/a" : met ? "MET" : "MISS";
}

// The machine's load average over the last minute, as the kernel counts it
// (every process of every user: the other sessions' builds and tests too).
double loadAverage() {
  double load = std::nan("");
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = std::nan("");
    std::fclose(f);
  }
  return load;
}

// A rate pooled over the repetitions: the events of all runs over their
// whole time (frames come a few dozen per run, too few for a median).
struct Pooled {
  double events = 0;
  double seconds = 0;
  void add(double rate, double runSeconds) {
    events += rate * runSeconds;
    seconds += runSeconds;
  }
  void add(const FrameSpan& frames) {
    events += frames.intervals;
    seconds += frames.seconds;
  }
  double rate() const { return seconds > 0 ? events / seconds : std::nan(""); }
};

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Real = void (*)(SDL_Renderer*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  real(renderer);
  windowPresents.push_back(SteadyClock::now());
}

namespace {

// What the table is made of: the loop's repetitions, the whole processes'
// runs, the kernels' rates.
struct WindowFigures {
  std::vector<double> passes;
  Pooled frames;
  std::vector<double> start, peak, processFrames;
};

struct Figures {
  long long passes = 0;  // of each loop run
  double loadBefore = 0, loadAfter = 0;
  // The window's figures, with SDL's framebuffer acceleration (its
  // default) and without: [0] accelerated framebuffer, [1] plain.
  WindowFigures windows[2];
  std::vector<double> integrator, none, eager, transcript, terminal;
  // Each display's share of the passes with none, repetition by
  // repetition: its run against the mean of the runs with no display just
  // before and just after it, so that a machine that slows down or speeds
  // up meanwhile (other sessions' work, the CPU's clock) weighs on both
  // sides alike. Likewise the integrator is timed before and after the run
  // with no display that it is held against.
  std::vector<double> costRatios, eagerCostRatios, transcriptShare, terminalShare, windowShare[2];
  Pooled terminalBytes, terminalFrames;
  // The terminal in pixels: [0] kitty, [1] sixel.
  std::vector<double> pixelShare[2];
  std::vector<double> pixelPasses[2];
  Pooled pixelBytes[2], pixelFrames[2];
  std::vector<double> pixelRunBytes[2], pixelIdleBytes[2], pixelKeyBytes[2];
  // Whole processes.
  std::vector<double> startRedirected, startTerminal;
  std::vector<double> runPeak, transcriptPeak, runBytes, runFrames;
  std::vector<std::string> sdl;
  // The same with a stale DISPLAY (nothing listens: local and SSH's form),
  // and, for reference, with one where something listens that is no X
  // server.
  std::vector<double> startStale, startStaleSsh, runPeakStale, transcriptPeakStale;
  std::vector<double> startListening, runPeakListening, runResidentListening;
  // The page: its passes a second, each held against the native loop's
  // with no display just before and just after it.
  std::vector<double> page, pageNative, pageShares;
  std::string pageUnavailable;  // why there is no page figure
};

// The command line: the benchmark's own options, Google Benchmark's flags
// passed on. False (usage said) for anything else.
bool parseArguments(int argc, char** argv, Options& options, std::vector<std::string>& gbArgs) {
  // Google Benchmark's defaults here, overridden by any --benchmark_* flag.
  gbArgs = {argv[0], "--benchmark_repetitions=5", "--benchmark_min_time=0.1",
            "--benchmark_enable_random_interleaving=true"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.starts_with("--reps=")) {
      options.reps = std::max(1, std::atoi(argv[i] + 7));
    } else if (a.starts_with("--loop-seconds=")) {
      options.loopSeconds = std::max(0.05, std::atof(argv[i] + 15));
    } else if (a.starts_with("--startups=")) {
      options.startups = std::max(1, std::atoi(argv[i] + 11));
    } else if (a.starts_with("--page=")) {
      options.pageSite = std::string(a.substr(7));
    } else if (a.starts_with("--page-reps=")) {
      options.pageReps = std::max(1, std::atoi(argv[i] + 12));
    } else if (a.starts_with("--benchmark_")) {
      gbArgs.emplace_back(a);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--reps=N] [--loop-seconds=S] [--startups=N] [--page=SITE_DIR] "
                   "[--page-reps=N] [--benchmark_...]\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

// The kernels under Google Benchmark: their median seconds per item.
MedianReporter runKernels(std::vector<std::string>& gbArgs) {
  std::fprintf(stderr, "kernels (Google Benchmark) ...\n");
  std::vector<char*> gbArgv;
  for (std::string& a : gbArgs) gbArgv.push_back(a.data());
  int gbArgc = static_cast<int>(gbArgv.size());
  gbArgv.push_back(nullptr);
  benchmark::Initialize(&gbArgc, gbArgv.data());
  MedianReporter kernels;
  benchmark::RunSpecifiedBenchmarks(&kernels);
  benchmark::Shutdown();
  return kernels;
}

// The loop: passes for one run of about loopSeconds with no display, from
// a first run that also warms up. Every display runs the same passes, one
// after the other in each repetition.
void measureLoop(const Options& options, bool trace, Figures& f) {
  std::fprintf(stderr, "main loop, %d repetitions ...\n", options.reps);
  f.loadBefore = loadAverage();
  LoopCpu::pin();
  const LoopFigures warm = loopNoDisplay(200'000);
  const long long passes = std::clamp(
      static_cast<long long>(warm.passesPerSecond * options.loopSeconds), 10'000LL, 50'000'000LL);
  f.passes = passes;
  auto runSeconds = [passes](const LoopFigures& l) {
    return static_cast<double>(passes) / l.passesPerSecond;
  };
  for (int rep = 0; rep < options.reps; ++rep) {
    const double integratorBefore = integratorAlone(4 * passes);
    double noneBefore = loopNoDisplay(passes).passesPerSecond;
    const double integratorAfter = integratorAlone(4 * passes);
    f.integrator.push_back((integratorBefore + integratorAfter) / 2);
    f.none.push_back(noneBefore);
    f.costRatios.push_back(f.integrator.back() / noneBefore);
    // A display's run, then one with none: its share against both sides.
    auto bracketed = [&](double rate, std::vector<double>& shares) {
      const double noneAfter = loopNoDisplay(passes).passesPerSecond;
      shares.push_back(rate / ((noneBefore + noneAfter) / 2));
      noneBefore = noneAfter;
    };
    f.transcript.push_back(loopTranscript(passes).passesPerSecond);
    bracketed(f.transcript.back(), f.transcriptShare);
    const LoopFigures t = loopTerminal(passes);
    f.terminal.push_back(t.passesPerSecond);
    f.terminalBytes.add(t.bytesPerSecond, runSeconds(t));
    f.terminalFrames.add(t.frames);
    bracketed(f.terminal.back(), f.terminalShare);
    for (int g = 0; g < 2; ++g) {
      const LoopFigures pt = loopTerminal(
          passes, g == 0 ? displays::terminal::GraphicsChoice::kKitty : displays::terminal::GraphicsChoice::kSixel);
      f.pixelPasses[g].push_back(pt.passesPerSecond);
      f.pixelBytes[g].add(pt.bytesPerSecond, runSeconds(pt));
      f.pixelFrames[g].add(pt.frames);
      bracketed(pt.passesPerSecond, f.pixelShare[g]);
    }
    for (int w = 0; w < 2; ++w) {
      if (const std::optional<LoopFigures> l = loopWindow(passes, w == 0)) {
        f.windows[w].passes.push_back(l->passesPerSecond);
        f.windows[w].frames.add(l->frames);
        bracketed(l->passesPerSecond, f.windowShare[w]);
      }
    }
    // The loop that writes the status line and moves the marker in full
    // on every pass, for reference (fewer passes: it is slower).
    f.eager.push_back(loopNoDisplay(passes / 4, sim::Redraw::kEager).passesPerSecond);
    f.eagerCostRatios.push_back(f.integrator.back() / f.eager.back());
    if (trace) {
      auto last = [](const std::vector<double>& v) { return v.empty() ? std::nan("") : v.back(); };
      std::fprintf(
          stderr,
          "  rep %d: integrator %.3f, none %.3f M/s (cost %.2f x), eager %.3f M/s; shares: "
          "transcript %.3f, terminal %.3f, kitty %.3f, sixel %.3f, window %.3f / %.3f\n",
          rep, f.integrator.back() / 1e6, f.none.back() / 1e6, f.costRatios.back(),
          f.eager.back() / 1e6, last(f.transcriptShare), last(f.terminalShare),
          last(f.pixelShare[0]), last(f.pixelShare[1]), last(f.windowShare[0]), last(f.windowShare[1]));
    }
  }
  LoopCpu::release();
  f.loadAfter = loadAverage();
}

// The page in headless Chromium (bench/page_rate.js under node), driven
// through its standard input and output: it rests between measurements,
// so that the native loop runs alone meanwhile.
class PageDriver {
 public:
  explicit PageDriver(const std::string& site) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("NODE_PATH=")) env.emplace_back(*e);
    }
    env.push_back("NODE_PATH=" + site + "/node/node_modules");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string node = "node", script = PAGE_RATE_SCRIPT, folder = site;
    char* argv[] = {node.data(), script.data(), folder.data(), nullptr};
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toPage_ = in[1];
    fromPage_ = out[0];
  }
  ~PageDriver() {
    if (toPage_ >= 0) {
      [[maybe_unused]] const ssize_t n = ::write(toPage_, "quit\n", 5);
      ::close(toPage_);
    }
    if (pid_ > 0) {
      // A page that does not end by itself within a few seconds is ended.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (fromPage_ >= 0) ::close(fromPage_);
  }
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  // The next line the page's driver prints, within `seconds`; empty when
  // none came.
  std::string line(double seconds) {
    const SteadyClock::time_point start = SteadyClock::now();
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string l = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return l;
      }
      const int left = static_cast<int>((seconds - secondsSince(start)) * 1000);
      pollfd p{fromPage_, POLLIN, 0};
      if (pid_ <= 0 || left <= 0 || ::poll(&p, 1, left) != 1) return "";
      char chunk[512];
      const ssize_t n = ::read(fromPage_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Passes a second of the page over `seconds`, unpaced; NaN with `why`
  // set when the page gives none.
  double measure(double seconds, std::string& why) {
    const std::string command = "measure " + std::to_string(seconds) + "\n";
    if (::write(toPage_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
      why = "the page's driver ended";
      return std::nan("");
    }
    const std::string answer = line(seconds + 30);
    if (!answer.starts_with("passes_per_second ")) {
      why = answer.empty() ? "no answer from the page" : answer;
      return std::nan("");
    }
    return std::atof(answer.c_str() + 18);
  }

 private:
  pid_t pid_ = -1;
  int toPage_ = -1;
  int fromPage_ = -1;
  std::string buffer_;
};

// The page against the native loop with no display, in this run: each of
// its measurements held against the native runs just before and after it.
void measurePage(const Options& options, Figures& f) {
  if (options.pageSite.empty()) {
    f.pageUnavailable = "no browser build (bench/run.sh makes one where emcc and Chromium are)";
    return;
  }
  std::fprintf(stderr, "the page, %d repetitions ...\n", options.pageReps);
  PageDriver page(options.pageSite);
  const std::string ready = page.line(90);
  if (ready != "ready") {
    f.pageUnavailable = ready.empty() ? "the page did not start" : ready;
    return;
  }
  auto native = [&f] {
    LoopCpu::pin();
    const double rate = loopNoDisplay(f.passes).passesPerSecond;
    LoopCpu::release();
    return rate;
  };
  double before = native();
  for (int rep = 0; rep < options.pageReps; ++rep) {
    std::string why;
    const double rate = page.measure(1.5, why);
    if (std::isnan(rate)) {
      f.pageUnavailable = why;
      return;
    }
    const double after = native();
    if (std::getenv("ORBIT_BENCH_TRACE") != nullptr) {
      std::fprintf(stderr, "  page %d: %.3f M/s, native %.3f and %.3f M/s\n", rep, rate / 1e6,
                   before / 1e6, after / 1e6);
    }
    f.page.push_back(rate);
    f.pageNative.push_back((before + after) / 2);
    f.pageShares.push_back(rate / ((before + after) / 2));
    before = after;
  }
}

// Whole processes of ORBFINE: start-ups, then runs in the main loop.
void measureProcesses(const Options& options, Figures& f) {
  std::fprintf(stderr, "processes ...\n");
  for (int i = 0; i < options.startups; ++i) {
    f.startRedirected.push_back(redirectedStart().seconds);
    f.startTerminal.push_back(terminalStart().seconds);
    for (int w = 0; w < 2; ++w) {
      if (const std::optional<ProcessFigures> p = windowStart(w == 0)) {
        f.windows[w].start.push_back(p->seconds);
      }
    }
  }
  // A stale DISPLAY: the first question as fast, the memory as small.
  for (int i = 0; i < options.startups; ++i) {
    f.startStale.push_back(terminalStart(staleDisplay(false)).seconds);
    f.startStaleSsh.push_back(terminalStart(staleDisplay(true)).seconds);
  }
  for (int i = 0; i < 3; ++i) {
    f.runPeakStale.push_back(static_cast<double>(terminalRun(0.5, staleDisplay(true)).peakKiB));
    f.transcriptPeakStale.push_back(
        static_cast<double>(transcriptRunPeakKiB(0.5, staleDisplay(true))));
  }
  // Something listens that serves no window (it accepts and closes): the
  // window module is loaded, and unloaded again.
  {
    const testing_support::Listener listening =
        testing_support::Listener::tcp(700 + static_cast<int>(getpid() % 300));
    const std::string display = "127.0.0.1:" + std::to_string(listening.display());
    for (int i = 0; i < 5; ++i) f.startListening.push_back(terminalStart(display).seconds);
    for (int i = 0; i < 3; ++i) {
      const RunningProcessFigures r = terminalRun(0.5, display);
      f.runPeakListening.push_back(static_cast<double>(r.peakKiB));
      f.runResidentListening.push_back(static_cast<double>(r.residentKiB));
    }
  }
  for (int i = 0; i < 3; ++i) {
    const RunningProcessFigures r = terminalRun(0.5);
    f.runPeak.push_back(static_cast<double>(r.peakKiB));
    f.runBytes.push_back(r.bytesPerSecond);
    f.runFrames.push_back(r.framesPerSecond);
    f.transcriptPeak.push_back(static_cast<double>(transcriptRunPeakKiB(0.5)));
    for (int g = 0; g < 2; ++g) {
      const char* name = g == 0 ? "kitty" : "sixel";
      f.pixelRunBytes[g].push_back(pixelRunBytesPerSecond(name, 0.5));
      const QuestionBytes q = pixelQuestionBytes(name);
      f.pixelIdleBytes[g].push_back(q.idle);
      f.pixelKeyBytes[g].push_back(q.key);
    }
    for (int w = 0; w < 2; ++w) {
      if (const std::optional<RunningProcessFigures> p = windowRun(0.5, w == 0)) {
        f.windows[w].peak.push_back(static_cast<double>(p->peakKiB));
        f.windows[w].processFrames.push_back(p->framesPerSecond);
      }
    }
  }
  f.sdl = sdlLibraries();
}

// The table of figures against their targets.
void printTable(const Options& options, const Figures& f, const std::function<double(const char*)>& kernelRate) {
  const long long passes = f.passes;
  const double loadBefore = f.loadBefore;
  const double loadAfter = f.loadAfter;
  const auto& windows = f.windows;
  const auto& sdl = f.sdl;
  // The figures.
  const double noDisplay = median(f.none);
  // A whole pass costs this many passes of the f.integrator alone,
  // repetition by repetition.
  const double cost = median(f.costRatios);
  const double eagerCost = median(f.eagerCostRatios);
  const double frames = f.terminalFrames.rate();
  const double bytes = f.terminalBytes.rate();
  const double processBytes = median(f.runBytes);
  const double processFrames = median(f.runFrames);
  const double startR = median(f.startRedirected) * 1e3;
  const double startT = median(f.startTerminal) * 1e3;
  const double peakT = median(f.runPeak) / 1024.0;
  const double peakR = median(f.transcriptPeak) / 1024.0;
  const double single = kernelRate("numberTextSingle");
  const double dbl = kernelRate("numberTextDouble");
  // A display's share of the passes with f.none: the median of its
  // repetitions' shares.
  auto share = [&](const std::vector<double>& rates, const std::vector<double>& shares) {
    const double ratio = median(shares);
    return fmt("%.2f M/s", median(rates) / 1e6) + (std::isnan(ratio) ? "" : fmt(" (%.0f%%)", 100 * ratio));
  };
  auto shareVerdict = [&](const std::vector<double>& shares) {
    const double ratio = median(shares);
    return verdict(ratio, ratio >= 0.95);
  };
  // Frames are counted from frame to frame (FrameSpan): a display that
  // keeps to 60 reads 60 at most.
  auto fps = [](double f) { return verdict(f, f >= 50 && f <= 60); };
  std::string sdlList;
  for (const std::string& name : sdl) sdlList += (sdlList.empty() ? "" : " ") + name;

  cpu_set_t usable;
  const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
  std::printf(
      "\nOrbit simulator benchmark: %d cores usable (%u in the machine), load average %.1f before\n"
      "and %.1f after the loop. Loop: medians of %d runs of %lld passes each, pinned to one CPU;\n"
      "the cost ratio and a display's share are medians of the ratios repetition by repetition\n"
      "(the integrator alone timed before and after the run with no display, a display's run\n"
      "against the runs with none before and after it, all on the loop's CPU); frames and bytes\n"
      "over all runs; start-ups: medians of %d processes.\n\n",
      cores, std::thread::hardware_concurrency(), loadBefore, loadAfter, options.reps, passes,
      options.startups);
  row("figure", "target", "measured", "verdict");
  std::printf("|%s|%s|%s|%s|\n", std::string(56, '-').c_str(), std::string(24, '-').c_str(),
              std::string(28, '-').c_str(), std::string(9, '-').c_str());
  row("integrator alone, passes/s", "the floor", fmt("%.2f M/s", median(f.integrator) / 1e6), "-");
  row("whole pass, no display, passes/s", "cost <= 2 x integrator",
      fmt("%.2f M/s", noDisplay / 1e6) + fmt(" (%.2f x)", cost), verdict(cost, cost <= 2.0));
  row("  for reference: every pass written in full", "-",
      fmt("%.2f M/s", median(f.eager) / 1e6) + fmt(" (%.1f x)", eagerCost), "-");
  row("whole pass, transcript (/dev/null)", ">= 95% of no display",
      share(f.transcript, f.transcriptShare), shareVerdict(f.transcriptShare));
  row("whole pass, terminal (pseudo-terminal)", ">= 95% of no display",
      share(f.terminal, f.terminalShare), shareVerdict(f.terminalShare));
  row("frames/s while the loop runs, terminal", "50 to 60", fmt("%.1f", frames), fps(frames));
  row("  whole process, real clock", "50 to 60", fmt("%.1f", processFrames), fps(processFrames));
  row("bytes/s to the terminal, steady orbit (0, 1, 1)", "<= 64 KiB/s", fmt("%.1f KiB/s", bytes / 1024),
      verdict(bytes, bytes <= 64 * 1024));
  row("  whole process, real clock", "<= 64 KiB/s", fmt("%.1f KiB/s", processBytes / 1024),
      verdict(processBytes, processBytes <= 64 * 1024));
  for (int g = 0; g < 2; ++g) {
    const char* name = g == 0 ? "terminal in pixels, kitty graphics:" : "terminal in pixels, sixel (cells of 10 x 20 pixels):";
    std::printf("| %-54s | %-22s | %-26s | %-7s |\n", name, "", "", "");
    row("  whole pass", ">= 95% of no display", share(f.pixelPasses[g], f.pixelShare[g]),
        shareVerdict(f.pixelShare[g]));
    const double pfps = f.pixelFrames[g].rate();
    row("  frames/s while the loop runs", "50 to 60", fmt("%.1f", pfps), fps(pfps));
    const double pb = f.pixelBytes[g].rate();
    row("  bytes/s, steady orbit (0, 1, 1)", "<= 300 KB/s", fmt("%.1f KB/s", pb / 1000),
        verdict(pb, pb <= 300'000));
    const double prb = median(f.pixelRunBytes[g]);
    row("    whole process, real clock", "<= 300 KB/s", fmt("%.1f KB/s", prb / 1000),
        verdict(prb, prb <= 300'000));
    const double idle = median(f.pixelIdleBytes[g]);
    row("  bytes in a second at a question, nothing typed", "0", fmt("%.0f", idle), verdict(idle, idle == 0));
    const double key = median(f.pixelKeyBytes[g]);
    row("  bytes for one typed key (its echo, the cursor)", "-", fmt("%.0f", key), "-");
  }
  row("start to first question, redirected", "<= 30 ms", fmt("%.2f ms", startR), verdict(startR, startR <= 30));
  row("start to first question, pseudo-terminal", "<= 6 ms", fmt("%.2f ms", startT),
      verdict(startT, startT <= 6));
  row("peak resident memory, terminal (main loop)", "<= 4 MiB", fmt("%.2f MiB", peakT),
      verdict(peakT, peakT <= 4));
  row("peak resident memory, transcript (main loop)", "<= 4 MiB", fmt("%.2f MiB", peakR),
      verdict(peakR, peakR <= 4));
  // A DISPLAY that names no server: nothing of the window is loaded.
  const double startStale = median(f.startStale) * 1e3;
  const double startStaleSsh = median(f.startStaleSsh) * 1e3;
  const double peakStale = median(f.runPeakStale) / 1024.0;
  const double peakStaleR = median(f.transcriptPeakStale) / 1024.0;
  std::printf("| %-54s | %-22s | %-26s | %-7s |\n", "with a stale DISPLAY (no server listens there):", "", "",
              "");
  row("  start to first question, pseudo-terminal, :N", "<= 6 ms", fmt("%.2f ms", startStale),
      verdict(startStale, startStale <= 6));
  row("  the same, SSH's form localhost:N.0", "<= 6 ms", fmt("%.2f ms", startStaleSsh),
      verdict(startStaleSsh, startStaleSsh <= 6));
  row("  peak resident memory, terminal (main loop)", "<= 4 MiB", fmt("%.2f MiB", peakStale),
      verdict(peakStale, peakStale <= 4));
  row("  peak resident memory, transcript (main loop)", "<= 4 MiB", fmt("%.2f MiB", peakStaleR),
      verdict(peakStaleR, peakStaleR <= 4));
  // Something listens there but serves no window: the module is loaded,
  // then unloaded; for reference.
  const double startListening = median(f.startListening) * 1e3;
  std::printf("| %-54s | %-22s | %-26s | %-7s |\n",
              "for reference: it listens but serves no window:", "", "", "");
  row("  start to first question, pseudo-terminal", "-", fmt("%.2f ms", startListening), "-");
  row("  peak resident memory, terminal (main loop)", "-",
      fmt("%.2f MiB", median(f.runPeakListening) / 1024.0), "-");
  row("  resident once the window module is unloaded", "-",
      fmt("%.2f MiB", median(f.runResidentListening) / 1024.0), "-");
  row("SDL libraries that ldd ORBFINE lists", "none", sdl.empty() ? "none" : sdlList,
      sdl.empty() ? "MET" : "MISS");
  for (int w = 0; w < 2; ++w) {
    const WindowFigures& wf = windows[w];
    const double windowFps = wf.frames.rate();
    const double processFps = median(wf.processFrames);
    const double start = median(wf.start) * 1e3;
    const double peak = median(wf.peak) / 1024.0;
    // The window as it runs carries the targets; the one a user forces onto
    // OpenGL is shown for reference (the reason the window asks for plain
    // memory).
    const bool reference = w == 0;
    const auto target = [&](const char* t) { return reference ? "-" : t; };
    const auto judged = [&](const std::string& v) { return reference ? std::string("-") : v; };
    std::printf("| %-54s | %-22s | %-26s | %-7s |\n",
                reference ? "for reference: SDL_FRAMEBUFFER_ACCELERATION=1 (GL):"
                          : "window, as it runs (plain framebuffer):",
                "", "", "");
    row("  whole pass", target(">= 95% of no display"), share(wf.passes, f.windowShare[w]),
        judged(shareVerdict(f.windowShare[w])));
    row("  frames/s while the loop runs", target("50 to 60"), fmt("%.1f", windowFps),
        judged(fps(windowFps)));
    row("    whole process, real clock", target("50 to 60"), fmt("%.1f", processFps),
        judged(fps(processFps)));
    row("  start to first question, whole process", target("<= 150 ms"), fmt("%.2f ms", start),
        judged(verdict(start, start <= 150)));
    row("  peak resident memory (main loop)", target("<= 64 MiB"), fmt("%.2f MiB", peak),
        judged(verdict(peak, peak <= 64)));
  }
  // The page, unpaced, against the native loop with no display.
  const double pageShare = median(f.pageShares);
  row("page, passes/s (headless Chromium, unpaced)", ">= 80% of native",
      f.page.empty() ? std::string("n/a")
                     : fmt("%.2f M/s", median(f.page) / 1e6) + fmt(" (%.0f%%", 100 * pageShare) +
                           fmt(" of %.2f M/s)", median(f.pageNative) / 1e6),
      f.page.empty() ? "n/a" : verdict(pageShare, pageShare >= 0.80));
  row("number text of a single, numbers/s", ">= 20 M/s", fmt("%.1f M/s", single / 1e6), verdict(single, single >= 20e6));
  row("number text of a double, numbers/s", ">= 20 M/s", fmt("%.1f M/s", dbl / 1e6), verdict(dbl, dbl >= 20e6));
  std::printf("\nWindow: SDL's offscreen driver and software renderer, as its tests run it. The window\n"
              "asks for its surface in plain memory (\"as it runs\"); SDL_FRAMEBUFFER_ACCELERATION=1 in\n"
              "the environment puts it behind OpenGL instead (here Mesa's software rasterizer).\n");
  if (windows[0].start.empty()) {
    std::printf("ORBFINE did not open the window on the offscreen driver: its process figures are n/a.\n");
  }
  if (f.page.empty()) {
    std::printf("The page: n/a (%s).\n", f.pageUnavailable.c_str());
  } else {
    std::printf("The page: ORBFINE.html?pace=0 in headless Chromium, cross-origin isolated (the program in\n"
                "its worker), its own count of passes over 1.5 s, %zu times, each against the native loop\n"
                "with no display just before and after.\n",
                f.page.size());
  }

}

// Where a pass goes, stage by stage: each stage timed alone as a kernel
// (Google Benchmark medians, fed the steady orbit's own values), the whole
// pass as the loop's cost ratio times the integrator alone. In the loop the
// stages overlap on the processor, so the rest (the main line's own work:
// the checkpoint test, the stop answer, the display's turn) is what the
// loop costs beyond their sum, and can come out below zero.
void printStages(const Figures& f, const std::function<double(const char*)>& kernelRate) {
  const double integrator = 1e9 / kernelRate("integrator");
  const double whole = integrator * median(f.costRatios);
  const std::pair<const char*, double> stages[] = {
      {"integrator (integrateStep, finishStep, adaptTimeStep)", integrator},
      {"clock read (the coarse clock, the text compared)", 1e9 / kernelRate("clockTimeOfDay")},
      {"plot (projection, the marker's test, full steps)", 1e9 / kernelRate("plotPoint")},
      {"status line (divisors checked and kept, rows written)", 1e9 / kernelRate("statusLineDeferred")},
  };
  double sum = 0;
  std::printf("\nWhere a pass goes (no display; stages timed alone, the whole pass from the loop):\n");
  std::printf("| %-56s | %10s | %12s |\n", "stage", "ns a pass", "x integrator");
  std::printf("|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(12, '-').c_str(),
              std::string(14, '-').c_str());
  for (const auto& [what, ns] : stages) {
    sum += ns;
    std::printf("| %-56s | %10s | %12s |\n", what, fmt("%.1f", ns).c_str(),
                fmt("%.2f", ns / integrator).c_str());
  }
  std::printf("| %-56s | %10s | %12s |\n", "rest (the main line's own work, less the overlap)",
              fmt("%.1f", whole - sum).c_str(), fmt("%.2f", (whole - sum) / integrator).c_str());
  std::printf("| %-56s | %10s | %12s |\n", "whole pass", fmt("%.1f", whole).c_str(),
              fmt("%.2f", whole / integrator).c_str());
}

// The kernels' figures, per pass and per frame.
void printKernels(const std::function<double(const char*)>& kernelRate) {
  std::printf("\nKernels (Google Benchmark medians), per pass unless said:\n");
  const std::pair<const char*, const char*> parts[] = {
      {"integrator", "integrateStep, finishStep, adaptTimeStep"},
      {"plotPoint", "plotPoint (projection, marker, segment)"},
      {"plotPointEager", "  the same, the marker moved in full"},
      {"statusLineDeferred", "status line, kept until someone looks"},
      {"statusLine", "  written in full (3 numbers, 5 line ends)"},
      {"numberTextSingle", "number text of a single, per number"},
      {"numberTextDouble", "number text of a double, per number"},
      {"clockTimeOfDay", "the clock service readClock calls"},
      {"wholePassNoDisplay", "whole pass, no display"},
      {"wholePassEager", "  every pass written and drawn in full"}};
  for (const auto& [name, what] : parts) {
    const double rate = kernelRate(name);
    std::printf("  %-44s %8s ns  %9s M/s\n", what, fmt("%.1f", 1e9 / rate).c_str(),
                fmt("%.2f", rate / 1e6).c_str());
  }
  std::printf("Per frame (share of a second at 60 frames/s):\n");
  const std::pair<const char*, const char*> frameParts[] = {
      {"terminalFrame", "terminal: picture and bytes of a frame"},
      {"kittyFrame", "  in pixels, kitty: the changed rectangles"},
      {"sixelFrame", "  in pixels, sixel: the changed cells (10 x 20)"},
      {"windowCompose", "window: the compositor alone"}};
  for (const auto& [name, what] : frameParts) {
    const double rate = kernelRate(name);
    std::printf("  %-44s %8s us  %8s%%\n", what, fmt("%.1f", 1e6 / rate).c_str(),
                fmt("%.2f", 100.0 * 60.0 / rate).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> gbArgs;
  if (!parseArguments(argc, argv, options, gbArgs)) return 2;
  // A closed reader must show as a failed write, not kill the benchmark.
  std::signal(SIGPIPE, SIG_IGN);
  const bool trace = std::getenv("ORBIT_BENCH_TRACE") != nullptr;

  const MedianReporter kernels = runKernels(gbArgs);
  auto kernelRate = [&kernels](const char* name) {
    const auto it = kernels.secondsPerItem.find(name);
    return it == kernels.secondsPerItem.end() ? std::nan("") : 1.0 / it->second;
  };
  Figures figures;
  measureLoop(options, trace, figures);
  measurePage(options, figures);
  measureProcesses(options, figures);
  printTable(options, figures, kernelRate);
  printStages(figures, kernelRate);
  printKernels(kernelRate);
  return 0;
}
