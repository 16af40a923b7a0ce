#include "console/displays/transcript_display.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "console/displays/signals.h"
#include "console/screen_text.h"

namespace console {

std::string transcriptFrame(const Screen& screen) {
  std::string frame(kTranscriptSeparator);
  frame += '\n';
  for (int row = 1; row <= TextGrid::kRows; ++row) {
    frame += rowText(screen, row);
    frame += '\n';
  }
  return frame;
}

void TranscriptDisplay::present(const Screen& screen, Moment moment) {
  if (moment == Moment::kBeforeKey || closed_) return;
  const std::string frame = transcriptFrame(screen);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The reader has gone (a closed pipe) or the device failed: end the
      // run at once, and write nothing more.
      closed_ = true;
      throw OutputClosed{};
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace console

namespace console {

void TranscriptDisplay::idle(const Screen&) {
  if (signals::attention()) {
    signals::throwIfPending();
    (void)signals::takeResize();  // a transcript has no size
  }
  std::int64_t now = 0;
  if (!pacer_.due(now)) return;
  pacer_.frameDone(now);
  pollfd p{fd_, 0, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0) {
    closed_ = true;
    throw OutputClosed{};
  }
}

}  // namespace console
