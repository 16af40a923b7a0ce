// SPDX-License-Identifier: MIT
// What the table is made of, and the table of figures against their
// targets, with where a pass goes and the kernels' figures after it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace bench {

// The benchmark's options (the command line's flags).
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
  // Measurements of the page (1.5 s each): the browser's threads are not
  // pinned as the native loop is, so its figure moves more from one to the
  // next, and the median needs several.
  int pageReps = 9;
};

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

// The window's figures, in the loop and as a whole process.
struct WindowFigures {
  std::vector<double> passes;
  Pooled frames;
  std::vector<double> start, peak, processFrames;
};

// What the table is made of: the loop's repetitions, the whole processes'
// runs, the page's measurements (the kernels' rates come apart).
struct Figures {
  long long passes = 0;  // of each loop run
  double loadBefore = 0, loadAfter = 0;
  // The window's figures, with SDL's framebuffer acceleration (SDL's
  // default, which a user may force) and without (as the window asks):
  // [0] accelerated framebuffer, [1] plain.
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

// A kernel's rate (items a second) by its name; NaN when it did not run.
using KernelRate = std::function<double(const char*)>;

// The table of figures against their targets.
void printTable(const Options& options, const Figures& f, const KernelRate& kernelRate);
// Where a pass goes, stage by stage.
void printStages(const Figures& f, const KernelRate& kernelRate);
// The kernels' figures, per pass and per frame.
void printKernels(const KernelRate& kernelRate);

}  // namespace bench
