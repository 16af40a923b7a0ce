// SPDX-License-Identifier: MIT
// The real main line of sim::Program in this process, driven by scripted
// answers (launch 0, 1, 1) and a clock that is the real one until it shows
// the first stop checkpoint after N passes (answered "y"), on each display:
// none, the transcript (to /dev/null), the terminal (its output read from a
// pseudo-terminal by a thread that counts bytes and frames), the window
// (SDL's offscreen driver); and the integrator alone, timed as the loop is.
#pragma once

#include <optional>

#include "bench/measure.h"
#include "displays/terminal/pixel_painter.h"
#include "sim/redraw.h"

namespace bench {

// While the loop runs, it stays on the CPU it started on, for every display
// alike, so that the ratios between displays do not depend on where the
// scheduler puts each run; the process's other threads keep off that CPU.
// Processes started later get the whole machine back.
class LoopCpu {
 public:
  static void pin();
  static void release();
  // Moves every other thread of the process off the loop's CPU: the
  // terminal's reader, and whatever threads a display's libraries started
  // (Mesa's rasterizer has a few), as the scheduler would in a process of
  // their own.
  static void moveOtherThreadsOff();
};

// What one run of the loop shows.
struct LoopFigures {
  double passesPerSecond = 0;
  double bytesPerSecond = 0;  // written to the terminal while the loop ran
  FrameSpan frames;           // presented while the loop ran
};

// The integrator alone for the same passes, timed as the loop is (on the
// loop's CPU, within the same repetition): the floor of the cost ratio.
double integratorAlone(long long passes);

LoopFigures loopNoDisplay(long long passes, sim::Redraw redraw = sim::Redraw::kLazy);
LoopFigures loopTranscript(long long passes);
// `graphics`: braille, or the plane in pixels as that terminal shows it.
LoopFigures loopTerminal(long long passes, displays::terminal::GraphicsChoice graphics =
                                               displays::terminal::GraphicsChoice::kBraille);
// The window on SDL's offscreen driver with the software renderer (as the
// window's tests run it): no desktop needed, and every frame is really
// composed, copied and scaled. The window asks SDL for a surface in plain
// memory itself; with `framebufferAcceleration` the environment overrides
// that (SDL_FRAMEBUFFER_ACCELERATION=1, as a user may), and SDL puts the
// window's surface behind an OpenGL texture when it finds OpenGL (here
// Mesa's software rasterizer). None when there is no window.
std::optional<LoopFigures> loopWindow(long long passes, bool framebufferAcceleration);

}  // namespace bench
