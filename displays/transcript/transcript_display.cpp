// SPDX-License-Identifier: MIT
#include "displays/transcript/transcript_display.h"

#include <unistd.h>

#include <cerrno>

#include "displays/braille.h"
#include "displays/output.h"
#include "displays/signals.h"

namespace displays::transcript {

using console::OutputClosed;
using console::OutputFailed;
using console::SignalEnd;
using console::TextGrid;

std::string transcriptFrame(const Screen& screen) {
  std::string frame(kTranscriptSeparator);
  frame += '\n';
  for (int row = 1; row <= TextGrid::kRows; ++row) {
    frame += rowWithBraille(screen, row);
    frame += '\n';
  }
  return frame;
}

TranscriptDisplay::TranscriptDisplay(int outputFd)
    : fd_(outputFd), terminal_(isatty(outputFd) == 1) {}

void TranscriptDisplay::present(const Screen& screen, Moment moment) {
  if (moment == Moment::kBeforeKey || closed_) return;
  std::string frame = transcriptFrame(screen);
  if (charset_ != nullptr) frame = charset_->encode(frame);
  const WriteResult r = writeAll(fd_, terminal_, frame, WriteMode::kFrame);
  switch (r.end) {
    case WriteEnd::kDone:
      return;
    case WriteEnd::kEnding:
      // Whatever is left of the frame: the run ends by the signal.
      throw SignalEnd{signals::pendingEnd()};
    case WriteEnd::kClosed:
      // The reader has gone (a closed pipe): end the run at once, quietly,
      // and write nothing more.
      closed_ = true;
      throw OutputClosed{};
    case WriteEnd::kFailed:
      closed_ = true;
      throw OutputFailed{r.error, "the transcript"};
  }
}

}  // namespace displays::transcript

namespace displays::transcript {

void TranscriptDisplay::idle(const Screen&) {
  if (signals::attention()) {
    signals::throwIfPending();
    (void)signals::takeResize();  // a transcript has no size
  }
  std::int64_t now = 0;
  if (!pacer_.due(now)) return;
  pacer_.frameDone(now);
  if (outputGone(fd_)) {
    closed_ = true;
    throw OutputClosed{};
  }
}

}  // namespace displays::transcript
