// SPDX-License-Identifier: MIT
// The transcript: what a run shows when standard output is redirected.
//
// No escape sequences: at each question, just before its answer is read,
// and once at the end, the whole screen is written as a frame (a separator
// line, then the 25 text rows as UTF-8 with trailing blanks trimmed, the
// graphics showing through blank cells as braille, without colour). Only
// questions and the end make frames, so the output stays bounded however
// long the main loop runs.
#pragma once

#include <string>

#include "console/display.h"
#include "displays/charset.h"
#include "displays/frame_pacer.h"

namespace displays::transcript {

using console::Moment;
using console::Screen;

// The separator line that opens every frame.
inline constexpr std::string_view kTranscriptSeparator =
    "--------------------------------------------------------------------------------";

// One frame as the transcript writes it.
std::string transcriptFrame(const Screen& screen);

class TranscriptDisplay final : public console::Display {
 public:
  explicit TranscriptDisplay(int outputFd);
  // The character set of the output where it is not UTF-8 (a Shift JIS
  // locale's); nullptr, as by default, keeps UTF-8.
  void setCharset(const Charset* charset) { charset_ = charset; }
  // Writes the frame whole, waiting while a non-blocking output is full.
  // A reader that has gone throws OutputClosed, any other failure (a full
  // disk) OutputFailed, an ending signal noted meanwhile SignalEnd.
  void present(const Screen& screen, Moment moment) override;
  // The transcript writes only at questions and at the end, so while the
  // main loop runs nothing else would notice a reader that has gone away
  // (`| head -c N`) before the next question, which may never come, nor a
  // noted signal. About 60 times a second this looks: an ending signal
  // ends the run, a suspend is acted on (when a terminal serves as the
  // keyboard), and an output whose reader is gone (POLLERR on a pipe,
  // POLLHUP on a hung-up terminal) ends it quietly, as a failed write does.
  void idle(const Screen& screen) override;

 private:
  int fd_;
  const Charset* charset_ = nullptr;
  bool terminal_;  // the output is a terminal: its EIO is a hang-up
  bool closed_ = false;
  FramePacer pacer_;  // when idle() looks at the output
};

}  // namespace displays::transcript
