// SPDX-License-Identifier: MIT
// The main loop on each display in this process, timed (loop_runs.h).
#include "bench/loop_runs.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bench/bench_support.h"
#include "displays/terminal/pixels/painters.h"
#include "displays/terminal/terminal_display.h"
#include "displays/transcript/transcript_display.h"
#include "displays/window/window_display.h"
#include "tests/pseudo_terminal.h"

namespace bench {

namespace {

// The CPUs the process may use, those the loop's CPU left out, and whether
// the loop is pinned.
cpu_set_t allCpus{};
cpu_set_t otherCpus{};
bool pinned = false;

/*** The pseudo-terminal a terminal display writes to ***/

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
    if (carry_.size() >= kFrameMark.size())
      carry_.erase(0, carry_.size() - (kFrameMark.size() - 1));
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

// The frames of `times` within [start, end] as intervals and their span.
FrameSpan frameSpan(const std::vector<SteadyClock::time_point>& times,
                    SteadyClock::time_point start, SteadyClock::time_point end) {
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
  const auto rigOnHeap = std::make_unique<ProgramRig>(display, redraw);
  ProgramRig& rig = *rigOnHeap;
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
  if (rig.run() != sim::EndReason::kStopped ||
      rig.program.passes() < static_cast<unsigned long long>(passes)) {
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

// A terminal cell in pixels as xterm and kitty have it with a 10 to 11
// point font: the sixel images are drawn at this size.
constexpr int kCellPixelWidth = 10;
constexpr int kCellPixelHeight = 20;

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

}  // namespace

/*** Where the loop runs ***/

void LoopCpu::pin() {
  if (sched_getaffinity(0, sizeof allCpus, &allCpus) != 0 || CPU_COUNT(&allCpus) < 2) return;
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  otherCpus = allCpus;
  CPU_CLR(cpu, &otherCpus);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pinned = sched_setaffinity(0, sizeof one, &one) == 0;
}

void LoopCpu::release() {
  if (pinned) sched_setaffinity(0, sizeof allCpus, &allCpus);
  pinned = false;
}

void LoopCpu::moveOtherThreadsOff() {
  if (!pinned) return;
  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* entry = readdir(tasks)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0 && tid != self) sched_setaffinity(tid, sizeof otherCpus, &otherCpus);
  }
  closedir(tasks);
}

/*** The main loop on each display ***/

double integratorAlone(long long passes) {
  sim::OrbitState s = steadyOrbit();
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

LoopFigures loopNoDisplay(long long passes, sim::Redraw redraw) {
  NullDisplay display;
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

LoopFigures loopTerminal(long long passes, displays::terminal::GraphicsChoice graphics) {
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

}  // namespace bench

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Real = void (*)(SDL_Renderer*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  real(renderer);
  bench::windowPresents.push_back(bench::SteadyClock::now());
}
