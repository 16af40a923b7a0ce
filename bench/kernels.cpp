// SPDX-License-Identifier: MIT
// The small kernels of the main loop, one by one, under Google Benchmark.
// Every figure is per pass of the main loop (items/s = passes/s) except the
// number text, which is per number.
//
// Run alone with orbit_kernels (any --benchmark_* flag), or as part of
// orbit_bench, which puts their medians into its table.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "console/number_text.h"
#include "displays/picture/compositor.h"
#include "displays/terminal/pixels/kitty.h"
#include "displays/terminal/pixels/sixel.h"
#include "displays/terminal/terminal_renderer.h"
#include "sim/deferred_status_line.h"

namespace {

// The analyzer takes the benchmark library's `for (auto _ : state)` for a
// store never read.
// NOLINTBEGIN(clang-analyzer-deadcode.DeadStores)

// Power of two: the kernels cycle through their inputs with a mask.
constexpr std::size_t kRing = 4096;

const std::vector<sim::OrbitState>& orbitRing() {
  static const std::vector<sim::OrbitState> states = bench::steadyOrbitStates(kRing);
  return states;
}

// The integrator alone, as the main loop calls it: the floor the whole
// pass is held against.
void integrator(benchmark::State& state) {
  sim::OrbitState s = bench::steadyOrbit();
  for (auto _ : state) {
    sim::integrateStep(s);
    sim::finishStep(s);
    sim::adaptTimeStep(s);
  }
  benchmark::DoNotOptimize(s);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(integrator);

// The number text of the elapsed days, a single (seven digits).
void numberTextSingle(benchmark::State& state) {
  std::vector<float> values;
  for (const sim::OrbitState& s : orbitRing()) values.push_back(s.elapsedDays);
  std::size_t i = 0;
  for (auto _ : state) {
    console::NumberText t = console::formatSingle(values[i++ & (kRing - 1)]);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(numberTextSingle);

// The number text of the inverse acceleration, a double with all sixteen
// digits: the dearest number of the status line.
void numberTextDouble(benchmark::State& state) {
  std::vector<double> values;
  for (const sim::OrbitState& s : orbitRing()) values.push_back(1.0 / s.accelMagnitude);
  std::size_t i = 0;
  for (auto _ : state) {
    console::NumberText t = console::formatDouble(values[i++ & (kRing - 1)]);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(numberTextDouble);

// What the stages of a pass are fed, pass after pass of the steady orbit,
// in rings of their own: the plot only the positions, the status line only
// its three values, so that a kernel reads what the loop reads.
struct StageRings {
  StageRings() {
    for (const sim::OrbitState& s : orbitRing()) {
      positions.push_back(s.position);
      days.push_back(s.elapsedDays);
      accel.push_back(s.accelMagnitude);
      step.push_back(s.timeStep);
    }
  }
  std::vector<sim::Vector3> positions;
  std::vector<float> days;
  std::vector<double> accel;
  std::vector<double> step;
};

const StageRings& stageRings() {
  static const StageRings rings;
  return rings;
}

// The status line written in full: three numbers, five texts, five line
// ends (each of which scrolls rows 1 to 24).
void statusLine(benchmark::State& state) {
  bench::NullDisplay display;
  testing_support::ScriptedKeyboard keys;
  console::Console con(keys, display, false);
  const std::vector<sim::OrbitState>& ring = orbitRing();
  std::size_t i = 0;
  for (auto _ : state) sim::showStatusLine(con, ring[i++ & (kRing - 1)]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(statusLine);

// The status line of the main loop, which nobody looks at here: the two
// divisions and the values kept, and every 256th pass the kept ones
// written.
void statusLineDeferred(benchmark::State& state) {
  bench::NullDisplay display;
  testing_support::ScriptedKeyboard keys;
  console::Console con(keys, display, false);
  sim::DeferredStatusLine line(con, sim::Redraw::kLazy);
  const StageRings& rings = stageRings();
  sim::OrbitState orbit = bench::steadyOrbit();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ & (kRing - 1);
    orbit.elapsedDays = rings.days[k];
    orbit.accelMagnitude = rings.accel[k];
    orbit.timeStep = rings.step[k];
    line.show(orbit);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(statusLineDeferred);

// The plot of one pass: projection, the marker moved, the segment drawn;
// lazily (the marker left alone while it stays on its pixel) or in full.
void plotPass(benchmark::State& state, sim::Redraw redraw) {
  bench::NullDisplay display;
  testing_support::ScriptedKeyboard keys;
  console::Console con(keys, display, false);
  con.setupScreen();
  con.clearScreen();
  sim::drawPlotFrame(con);
  sim::PlotState plot;
  const StageRings& rings = stageRings();
  sim::OrbitState orbit = bench::steadyOrbit();
  std::size_t i = 0;
  for (auto _ : state) {
    orbit.position = rings.positions[i++ & (kRing - 1)];
    sim::plotPoint(con, plot, orbit, redraw);
  }
  state.SetItemsProcessed(state.iterations());
}
void plotPoint(benchmark::State& state) { plotPass(state, sim::Redraw::kLazy); }
void plotPointEager(benchmark::State& state) { plotPass(state, sim::Redraw::kEager); }
BENCHMARK(plotPoint);
BENCHMARK(plotPointEager);

// The clock service that readClock calls every pass, through the Clock
// interface as the main line calls it, and the main line's comparison of
// its text with the last one.
void clockTimeOfDay(benchmark::State& state) {
  displays::SystemClock system;
  console::Clock& clock = system;
  benchmark::DoNotOptimize(&clock);
  console::ClockText last{};
  std::uint64_t changes = 0;
  for (auto _ : state) {
    const console::ClockText text = clock.timeOfDay();
    if (std::memcmp(text.chars, last.chars, 8) != 0) {
      last = text;
      ++changes;
    }
  }
  benchmark::DoNotOptimize(changes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clockTimeOfDay);

// A whole pass of the real main loop with no display: one benchmark
// iteration is one pass, counted at each reading of the clock.
void wholePass(benchmark::State& state, sim::Redraw redraw) {
  bench::NullDisplay display;
  const auto rigOnHeap = std::make_unique<bench::ProgramRig>(display, redraw);
  bench::ProgramRig& rig = *rigOnHeap;
  rig.clock.onPass = [&state](long long) { return !state.KeepRunning(); };
  if (rig.run() != sim::EndReason::kStopped) state.SkipWithError("the run did not stop");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void wholePassNoDisplay(benchmark::State& state) { wholePass(state, sim::Redraw::kLazy); }
void wholePassEager(benchmark::State& state) { wholePass(state, sim::Redraw::kEager); }
BENCHMARK(wholePassNoDisplay);
BENCHMARK(wholePassEager);

// Two screens of the steady orbit a frame apart (1/60 s of a loop of about
// two million passes a second): what a display turns into a frame while
// the loop runs.
struct FramePair {
  FramePair() {
    bench::NullDisplay display;
    testing_support::ScriptedKeyboard keys;
    console::Console con(keys, display, false);
    con.setupScreen();
    con.clearScreen();
    sim::drawPlotFrame(con);
    sim::OrbitState orbit = bench::steadyOrbit();
    sim::PlotState plot;
    auto passes = [&](int n) {
      for (int i = 0; i < n; ++i) {
        sim::integrateStep(orbit);
        sim::plotPoint(con, plot, orbit);
        sim::finishStep(orbit);
        sim::showStatusLine(con, orbit);
        sim::adaptTimeStep(orbit);
      }
    };
    passes(100'000);
    screens[0] = con.screen();
    passes(35'000);
    screens[1] = con.screen();
  }
  console::Screen screens[2];
};

const FramePair& framePair() {
  static const FramePair pair;
  return pair;
}

// The terminal display's work for one frame: the picture of the screen and
// the bytes from the last one to it. Per frame.
void terminalFrame(benchmark::State& state) {
  const FramePair& pair = framePair();
  displays::terminal::TerminalRenderer renderer;
  renderer.setTerminalSize(25, 80);
  (void)renderer.render(displays::terminal::composeFrame(pair.screens[1]));
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out =
        renderer.render(displays::terminal::composeFrame(pair.screens[i++ & 1]));
    bytes += out.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes/frame"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(terminalFrame);

// The terminal in pixels, one frame: the painter's bytes from one screen
// to the next (kitty: the changed rectangles, deflated; sixel: the changed
// cells composed, scaled to cells of 10 x 20 and encoded). Per frame.
template <typename Painter>
void pixelFrame(benchmark::State& state) {
  const FramePair& pair = framePair();
  Painter painter;
  painter.setCellSize({10, 20});
  std::string out;
  painter.paint(pair.screens[1], true, out);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    painter.paint(pair.screens[i++ & 1], false, out);
    bytes += out.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes/frame"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
void kittyFrame(benchmark::State& state) {
  pixelFrame<displays::terminal::pixels::KittyPainter>(state);
}
void sixelFrame(benchmark::State& state) {
  pixelFrame<displays::terminal::pixels::SixelPainter>(state);
}
BENCHMARK(kittyFrame);
BENCHMARK(sixelFrame);

// The window's compositor for one frame (SDL's copy, scaling and present
// come on top). Per frame.
void windowCompose(benchmark::State& state) {
  const FramePair& pair = framePair();
  displays::picture::RgbFrame frame;
  std::size_t i = 0;
  for (auto _ : state) {
    displays::picture::compose(pair.screens[i++ & 1], true, frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(windowCompose);

// NOLINTEND(clang-analyzer-deadcode.DeadStores)

}  // namespace
