// SPDX-License-Identifier: MIT
// The table of figures against their targets (table.h).
#include "bench/table.h"

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

namespace bench {

namespace {

std::string fmt(const char* format, double value) {
  if (std::isnan(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A rule that tells MET from MISS.
using Rule = std::function<bool(double)>;

Rule atMost(double limit) {
  return [limit](double v) { return v <= limit; };
}
Rule atLeast(double limit) {
  return [limit](double v) { return v >= limit; };
}
Rule between(double low, double high) {
  return [low, high](double v) { return v >= low && v <= high; };
}

// One row of the table: the figure's name, its target, the figure as
// measured, and the value that `met` holds against the target. No rule:
// the row is for reference ("-"); a value of NaN: it could not be
// measured here ("n/a"). A heading has a name only.
struct Row {
  std::string name;
  std::string target;
  std::string measured;
  double value = std::nan("");
  Rule met;
  bool heading = false;
};

Row reference(std::string name, std::string target, std::string measured) {
  Row r;
  r.name = std::move(name);
  r.target = std::move(target);
  r.measured = std::move(measured);
  return r;
}

Row heading(std::string name) {
  Row r;
  r.name = std::move(name);
  r.heading = true;
  return r;
}

std::string verdictOf(const Row& r) {
  if (r.heading) return "";
  if (!r.met) return "-";
  return std::isnan(r.value) ? "n/a" : r.met(r.value) ? "MET" : "MISS";
}

void printRow(const std::string& figure, const std::string& target, const std::string& measured,
              const std::string& verdict) {
  std::printf("| %-54s | %-22s | %-26s | %-7s |\n", figure.c_str(), target.c_str(),
              measured.c_str(), verdict.c_str());
}

// A display's passes a second and its share of the passes with none: the
// median of its repetitions' shares.
Row shareRow(std::string name, const std::vector<double>& rates, const std::vector<double>& shares,
             bool judged = true) {
  const double ratio = median(shares);
  std::string measured = fmt("%.2f M/s", median(rates) / 1e6);
  if (!std::isnan(ratio)) measured += fmt(" (%.0f%%)", 100 * ratio);
  Row r{std::move(name), ">= 95% of no display", std::move(measured), ratio, atLeast(0.95)};
  if (!judged) {
    r.target = "-";
    r.met = nullptr;
  }
  return r;
}

// Frames are counted from frame to frame (FrameSpan): a display that
// keeps to 60 reads 60 at most.
Row framesRow(std::string name, double rate, bool judged = true) {
  return {std::move(name), judged ? "50 to 60" : "-", fmt("%.1f", rate), rate,
          judged ? between(50, 60) : nullptr};
}

// Milliseconds (from seconds) and MiB (from KiB).
Row millisecondsRow(std::string name, std::string target, const std::vector<double>& seconds,
                    std::optional<double> limit) {
  const double ms = median(seconds) * 1e3;
  return {std::move(name), std::move(target), fmt("%.2f ms", ms), ms,
          limit ? atMost(*limit) : nullptr};
}
Row mibRow(std::string name, std::string target, const std::vector<double>& kib,
           std::optional<double> limit) {
  const double mib = median(kib) / 1024.0;
  return {std::move(name), std::move(target), fmt("%.2f MiB", mib), mib,
          limit ? atMost(*limit) : nullptr};
}

// The loop with no display, the transcript and the terminal.
void loopRows(const Figures& f, std::vector<Row>& rows) {
  // A whole pass costs this many passes of the integrator alone,
  // repetition by repetition.
  const double cost = median(f.costRatios);
  const double eagerCost = median(f.eagerCostRatios);
  const double bytes = f.terminalBytes.rate();
  const double processBytes = median(f.runBytes);
  rows.push_back(reference("integrator alone, passes/s", "the floor",
                           fmt("%.2f M/s", median(f.integrator) / 1e6)));
  rows.push_back({"whole pass, no display, passes/s", "cost <= 2 x integrator",
                  fmt("%.2f M/s", median(f.none) / 1e6) + fmt(" (%.2f x)", cost), cost,
                  atMost(2.0)});
  rows.push_back(reference("  for reference: every pass written in full", "-",
                           fmt("%.2f M/s", median(f.eager) / 1e6) + fmt(" (%.1f x)", eagerCost)));
  rows.push_back(shareRow("whole pass, transcript (/dev/null)", f.transcript, f.transcriptShare));
  rows.push_back(shareRow("whole pass, terminal (pseudo-terminal)", f.terminal, f.terminalShare));
  rows.push_back(framesRow("frames/s while the loop runs, terminal", f.terminalFrames.rate()));
  rows.push_back(framesRow("  whole process, real clock", median(f.runFrames)));
  rows.push_back({"bytes/s to the terminal, steady orbit (0, 1, 1)", "<= 64 KiB/s",
                  fmt("%.1f KiB/s", bytes / 1024), bytes, atMost(64 * 1024)});
  rows.push_back({"  whole process, real clock", "<= 64 KiB/s",
                  fmt("%.1f KiB/s", processBytes / 1024), processBytes, atMost(64 * 1024)});
}

// The terminal in pixels: [0] kitty, [1] sixel.
void pixelRows(const Figures& f, int g, std::vector<Row>& rows) {
  rows.push_back(heading(g == 0 ? "terminal in pixels, kitty graphics:"
                                : "terminal in pixels, sixel (cells of 10 x 20 pixels):"));
  rows.push_back(shareRow("  whole pass", f.pixelPasses[g], f.pixelShare[g]));
  rows.push_back(framesRow("  frames/s while the loop runs", f.pixelFrames[g].rate()));
  const double bytes = f.pixelBytes[g].rate();
  rows.push_back({"  bytes/s, steady orbit (0, 1, 1)", "<= 300 KB/s",
                  fmt("%.1f KB/s", bytes / 1000), bytes, atMost(300'000)});
  const double runBytes = median(f.pixelRunBytes[g]);
  rows.push_back({"    whole process, real clock", "<= 300 KB/s", fmt("%.1f KB/s", runBytes / 1000),
                  runBytes, atMost(300'000)});
  const double idle = median(f.pixelIdleBytes[g]);
  rows.push_back({"  bytes in a second at a question, nothing typed", "0", fmt("%.0f", idle), idle,
                  atMost(0)});
  rows.push_back(reference("  bytes for one typed key (its echo, the cursor)", "-",
                           fmt("%.0f", median(f.pixelKeyBytes[g]))));
}

// The whole processes in the terminal and with redirected input and
// output: start-ups and memory, with no DISPLAY, a stale one, and one
// where something listens; whether ldd lists SDL.
void processRows(const Figures& f, std::vector<Row>& rows) {
  rows.push_back(
      millisecondsRow("start to first question, redirected", "<= 30 ms", f.startRedirected, 30));
  rows.push_back(
      millisecondsRow("start to first question, pseudo-terminal", "<= 6 ms", f.startTerminal, 6));
  rows.push_back(mibRow("peak resident memory, terminal (main loop)", "<= 4 MiB", f.runPeak, 4));
  rows.push_back(
      mibRow("peak resident memory, transcript (main loop)", "<= 4 MiB", f.transcriptPeak, 4));
  // A DISPLAY that names no server: nothing of the window is loaded.
  rows.push_back(heading("with a stale DISPLAY (no server listens there):"));
  rows.push_back(millisecondsRow("  start to first question, pseudo-terminal, :N", "<= 6 ms",
                                 f.startStale, 6));
  rows.push_back(
      millisecondsRow("  the same, SSH's form localhost:N.0", "<= 6 ms", f.startStaleSsh, 6));
  rows.push_back(
      mibRow("  peak resident memory, terminal (main loop)", "<= 4 MiB", f.runPeakStale, 4));
  rows.push_back(mibRow("  peak resident memory, transcript (main loop)", "<= 4 MiB",
                        f.transcriptPeakStale, 4));
  // Something listens there but serves no window: the module is loaded,
  // then unloaded; for reference.
  rows.push_back(heading("for reference: it listens but serves no window:"));
  rows.push_back(millisecondsRow("  start to first question, pseudo-terminal", "-",
                                 f.startListening, std::nullopt));
  rows.push_back(mibRow("  peak resident memory, terminal (main loop)", "-", f.runPeakListening,
                        std::nullopt));
  rows.push_back(mibRow("  resident once the window module is unloaded", "-",
                        f.runResidentListening, std::nullopt));
  std::string sdlList;
  for (const std::string& name : f.sdl) sdlList += (sdlList.empty() ? "" : " ") + name;
  rows.push_back({"SDL libraries that ldd ORBFINE lists", "none", f.sdl.empty() ? "none" : sdlList,
                  static_cast<double>(f.sdl.size()), atMost(0)});
}

// The window: [0] with SDL_FRAMEBUFFER_ACCELERATION=1, [1] as it runs.
void windowRows(const Figures& f, int w, std::vector<Row>& rows) {
  const WindowFigures& wf = f.windows[w];
  // The window as it runs carries the targets; the one a user forces onto
  // OpenGL is shown for reference (the reason the window asks for plain
  // memory).
  const bool judged = w != 0;
  const auto limit = [judged](double l) {
    return judged ? std::optional<double>(l) : std::nullopt;
  };
  const auto target = [judged](const char* t) { return std::string(judged ? t : "-"); };
  rows.push_back(heading(judged ? "window, as it runs (plain framebuffer):"
                                : "for reference: SDL_FRAMEBUFFER_ACCELERATION=1 (GL):"));
  rows.push_back(shareRow("  whole pass", wf.passes, f.windowShare[w], judged));
  rows.push_back(framesRow("  frames/s while the loop runs", wf.frames.rate(), judged));
  rows.push_back(framesRow("    whole process, real clock", median(wf.processFrames), judged));
  rows.push_back(millisecondsRow("  start to first question, whole process", target("<= 150 ms"),
                                 wf.start, limit(150)));
  rows.push_back(
      mibRow("  peak resident memory (main loop)", target("<= 64 MiB"), wf.peak, limit(64)));
}

// The page, unpaced, against the native loop with no display; the number
// text's kernels.
void pageAndKernelRows(const Figures& f, const KernelRate& kernelRate, std::vector<Row>& rows) {
  const double pageShare = f.page.empty() ? std::nan("") : median(f.pageShares);
  rows.push_back({"page, passes/s (headless Chromium, unpaced)", ">= 80% of native",
                  f.page.empty()
                      ? std::string("n/a")
                      : fmt("%.2f M/s", median(f.page) / 1e6) + fmt(" (%.0f%%", 100 * pageShare) +
                            fmt(" of %.2f M/s)", median(f.pageNative) / 1e6),
                  pageShare, atLeast(0.80)});
  const double single = kernelRate("numberTextSingle");
  const double dbl = kernelRate("numberTextDouble");
  rows.push_back({"number text of a single, numbers/s", ">= 20 M/s", fmt("%.1f M/s", single / 1e6),
                  single, atLeast(20e6)});
  rows.push_back({"number text of a double, numbers/s", ">= 20 M/s", fmt("%.1f M/s", dbl / 1e6),
                  dbl, atLeast(20e6)});
}

}  // namespace

void printTable(const Options& options, const Figures& f, const KernelRate& kernelRate) {
  std::vector<Row> rows;
  loopRows(f, rows);
  for (int g = 0; g < 2; ++g) pixelRows(f, g, rows);
  processRows(f, rows);
  for (int w = 0; w < 2; ++w) windowRows(f, w, rows);
  pageAndKernelRows(f, kernelRate, rows);

  cpu_set_t usable;
  const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
  std::printf(
      "\nOrbit simulator benchmark: %d cores usable (%u in the machine), load average %.1f before\n"
      "and %.1f after the loop. Loop: medians of %d runs of %lld passes each, pinned to one CPU;\n"
      "the cost ratio and a display's share are medians of the ratios repetition by repetition\n"
      "(the integrator alone timed before and after the run with no display, a display's run\n"
      "against the runs with none before and after it, all on the loop's CPU); frames and bytes\n"
      "over all runs; start-ups: medians of %d processes.\n\n",
      cores, std::thread::hardware_concurrency(), f.loadBefore, f.loadAfter, options.reps, f.passes,
      options.startups);
  printRow("figure", "target", "measured", "verdict");
  std::printf("|%s|%s|%s|%s|\n", std::string(56, '-').c_str(), std::string(24, '-').c_str(),
              std::string(28, '-').c_str(), std::string(9, '-').c_str());
  for (const Row& r : rows) printRow(r.name, r.target, r.measured, verdictOf(r));

  std::printf(
      "\nWindow: SDL's offscreen driver and software renderer, as its tests run it. The window\n"
      "asks for its surface in plain memory (\"as it runs\"); SDL_FRAMEBUFFER_ACCELERATION=1 in\n"
      "the environment puts it behind OpenGL instead (here Mesa's software rasterizer).\n");
  if (f.windows[0].start.empty()) {
    std::printf(
        "ORBFINE did not open the window on the offscreen driver: its process figures are n/a.\n");
  }
  if (f.page.empty()) {
    std::printf("The page: n/a (%s).\n", f.pageUnavailable.c_str());
  } else {
    std::printf(
        "The page: ORBFINE.html?pace=0 in headless Chromium, cross-origin isolated (the program "
        "in\n"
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
void printStages(const Figures& f, const KernelRate& kernelRate) {
  const double integrator = 1e9 / kernelRate("integrator");
  const double whole = integrator * median(f.costRatios);
  const std::pair<const char*, double> stages[] = {
      {"integrator (integrateStep, finishStep, adaptTimeStep)", integrator},
      {"clock read (the coarse clock, the text compared)", 1e9 / kernelRate("clockTimeOfDay")},
      {"plot (projection, the marker's test, full steps)", 1e9 / kernelRate("plotPoint")},
      {"status line (divisors checked and kept, rows written)",
       1e9 / kernelRate("statusLineDeferred")},
  };
  double sum = 0;
  std::printf(
      "\nWhere a pass goes (no display; stages timed alone, the whole pass from the loop):\n");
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
void printKernels(const KernelRate& kernelRate) {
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

}  // namespace bench
