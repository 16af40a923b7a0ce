// SPDX-License-Identifier: MIT
// The whole-loop benchmark and the table of figures against their targets.
//
// In one run, so that the ratios hold on a noisy machine:
//  - the kernels (kernels.cpp) under Google Benchmark, repetitions
//    interleaved, medians;
//  - the integrator alone, timed as the loop is, in each repetition;
//  - the real main line of sim::Program on each display in turn, in this
//    process (loop_runs.h); several repetitions, the displays one after the
//    other within each, medians;
//  - the page in headless Chromium, between runs of the native loop
//    (page_driver.h), where the browser build is there;
//  - whole processes of ORBFINE (program_runs.h): start to the first
//    question with standard input and output redirected, in a
//    pseudo-terminal and in the window; and runs of the main loop in a
//    pseudo-terminal and in the window for peak memory and the frames (and
//    bytes) the real process sends.
// Then the table (table.h).
//
// Flags: --reps=N (repetitions of the loop, default 21), --loop-seconds=S
// (length of one loop run, default 0.15), --startups=N (processes per
// start-up figure, default 15), --page=SITE_DIR and --page-reps=N (the
// page's figure); any --benchmark_* flag goes to Google Benchmark.
// ORBIT_BENCH_TRACE=1 shows every repetition.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/loop_runs.h"
#include "bench/measure.h"
#include "bench/page_driver.h"
#include "bench/program_runs.h"
#include "bench/table.h"
#include "tests/listeners.h"

namespace bench {

namespace {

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
      case benchmark::kNanosecond:
        return 1e9;
      case benchmark::kMicrosecond:
        return 1e6;
      case benchmark::kMillisecond:
        return 1e3;
      case benchmark::kSecond:
        return 1.0;
    }
    return 1e9;
  }
};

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
      const LoopFigures pt =
          loopTerminal(passes, g == 0 ? displays::terminal::GraphicsChoice::kKitty
                                      : displays::terminal::GraphicsChoice::kSixel);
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
          last(f.pixelShare[0]), last(f.pixelShare[1]), last(f.windowShare[0]),
          last(f.windowShare[1]));
    }
  }
  LoopCpu::release();
  f.loadAfter = loadAverage();
}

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

}  // namespace

}  // namespace bench

int main(int argc, char** argv) try {
  using namespace bench;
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
} catch (const std::exception& e) {
  // A failure to start or measure a run says what it was.
  std::fprintf(stderr, "orbit_bench: %s\n", e.what());
  return 1;
}
