// SPDX-License-Identifier: MIT
// Whole processes of ORBFINE, started as a user starts them: with standard
// input and output redirected, in a pseudo-terminal, in the window (SDL's
// offscreen driver); their start to the first question, their peak memory
// in the main loop, the frames and bytes they send, and the SDL libraries
// `ldd` lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ProcessFigures {
  double seconds = 0;  // to the first question
};

struct RunningProcessFigures {
  long peakKiB = 0;
  long residentKiB = 0;  // at the end of the run
  double bytesPerSecond = 0;
  double framesPerSecond = 0;
};

struct QuestionBytes {
  double idle = 0;  // in a second while nobody types
  double key = 0;   // for one typed key
};

// Start to the first question. `display`: DISPLAY for the run (none when
// empty).
ProcessFigures redirectedStart();
ProcessFigures terminalStart(const std::string& display = "");
std::optional<ProcessFigures> windowStart(bool framebufferAcceleration);

// A while in the main loop of the steady orbit.
RunningProcessFigures terminalRun(double seconds, const std::string& display = "");
long transcriptRunPeakKiB(double seconds, const std::string& display = "");
std::optional<RunningProcessFigures> windowRun(double seconds, bool framebufferAcceleration);

// The terminal in pixels (`graphics`: kitty or sixel).
double pixelRunBytesPerSecond(const char* graphics, double seconds);
QuestionBytes pixelQuestionBytes(const char* graphics);

// The shared libraries of SDL that `ldd ORBFINE` lists.
std::vector<std::string> sdlLibraries();

// A DISPLAY that names no server, local (":N") or in SSH's form
// ("localhost:N.0").
std::string staleDisplay(bool ssh);

}  // namespace bench
