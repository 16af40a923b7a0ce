// SPDX-License-Identifier: MIT
// The terminal display's part that knows no platform: what is drawn and
// when, the bell, the keys kept for the questions, the pixels. How the
// terminal is taken over and handed back, how keys are read and waited
// for, and the terminal's size are each platform's own
// (terminal_display_posix.cpp, terminal_display_windows.cpp).
#include "displays/terminal/terminal_display.h"

#include <algorithm>
#include <string>

#include "displays/output.h"
#include "displays/signals.h"
#include "displays/terminal/escapes.h"

namespace displays::terminal {

using console::OutputClosed;
using console::OutputFailed;
using console::SignalEnd;

namespace {

constexpr std::string_view kBell = "\a";
// The bell rings at most this often.
constexpr std::int64_t kBellIntervalNs = 250'000'000;

}  // namespace

/*** Taking the terminal over and handing it back ***/

void TerminalDisplay::UndoStack::unwind() noexcept {
  while (!steps_.empty()) {
    std::function<void()> step = std::move(steps_.back());
    steps_.pop_back();
    step();
  }
}

void TerminalDisplay::takeScreenOver() {
  // One write for the whole set-up; the undo steps are pushed in the order
  // of the changes so that they unwind in reverse.
  std::string setUp;
  setUp += kEnterAlternateScreen;
  setUp += kHideCursor;
  setUp += kClearScreen;
  // The questions about pixels ride along: no write, no wait of their own.
  setUp += pixelQuestions();
  writeQuietly(setUp);
  undo_.push([this] { writeQuietly(kLeaveAlternateScreen); });
  // Cleared before the main screen comes back: a terminal without an
  // alternate screen (GNU screen's default) is left blank, not with the
  // last frame under the shell's prompt.
  undo_.push([this] { writeQuietly(kClearScreen); });
  undo_.push([this] { writeQuietly(kShowCursor); });
  undo_.push([this] {
    // Ends a frame cut short (by a signal) that left the terminal holding
    // its output back; sent only then, since some terminals log a stray one.
    if (frameCut_) writeQuietly(kEndSynchronizedOutput);
    writeQuietly(kResetRendition);
  });
  // First of all: the picture goes before the screen is handed back. A
  // frame cut short may have left an image's string open: the string
  // terminator ends it first.
  undo_.push([this] {
    if (!painter_) return;
    if (frameCut_) writeQuietly(kStringTerminator);
    writeQuietly(painter_->handBack());
  });
  readTerminalSize();
}

void TerminalDisplay::repaintAll() {
  if (outputFd_ < 0) return;
  // The renderer forgets the picture and the notice of a small terminal
  // alike, and sends whichever is due in full.
  renderer_.invalidate();
  readTerminalSize();
  writeOut(repaintBytes());
}

void TerminalDisplay::writeQuietly(std::string_view bytes) noexcept {
  if (closed_ || outputFd_ < 0) return;
  const WriteResult r = writeBytes(bytes, WriteMode::kHandBack);
  if (r.end != WriteEnd::kDone) closed_ = true;
}

void TerminalDisplay::setCharset(const Charset* charset) {
  charset_ = charset;
  typedText_ = charset != nullptr ? charset->decoder() : nullptr;
}

void TerminalDisplay::writeOut(std::string_view bytes) {
  if (outputFd_ < 0) return;
  // The frames are UTF-8 and ASCII; a terminal of another character set
  // gets its own.
  std::string encoded;
  if (charset_ != nullptr) {
    encoded = charset_->encode(bytes);
    bytes = encoded;
  }
  if (!closed_ && !bytes.empty()) {
    const WriteResult r = writeBytes(bytes, WriteMode::kFrame);
    switch (r.end) {
      case WriteEnd::kDone:
        break;
      case WriteEnd::kEnding:
        // The rest of the frame is dropped; the hand-back follows.
        frameCut_ = true;
        throw SignalEnd{signals::pendingEnd()};
      case WriteEnd::kClosed:
        closed_ = true;
        break;
      case WriteEnd::kFailed:
        closed_ = true;
        failure_ = r.error;
        break;
    }
  }
  if (closed_ && !closedReported_) {
    closedReported_ = true;
    if (failure_ != 0) throw OutputFailed{failure_, "to the terminal"};
    throw OutputClosed{};
  }
}

/*** Showing the screen ***/

void TerminalDisplay::serviceSignals() {
  signals::throwIfPending();
  if (signals::takeResize() && outputFd_ >= 0) resizePending_ = true;
  repaintIfResized();
}

bool TerminalDisplay::takeNewSize() {
  // A storm of resizes (thousands a second) is read at most once a frame
  // interval, each read repainting all: the sizes in between are never
  // shown. The first resize after a calm one is read at once.
  const std::int64_t now = FramePacer::nowNs();
  if (!resizePending_ || now - lastSizeReadNs_ < FramePacer::kFrameIntervalNs) return false;
  resizePending_ = false;
  lastSizeReadNs_ = now;
  readTerminalSize();
  return true;
}

void TerminalDisplay::repaintIfResized() {
  if (takeNewSize()) writeOut(repaintBytes());
}

int TerminalDisplay::msUntilResizeRepaint() const {
  if (!resizePending_) return -1;
  const std::int64_t left = lastSizeReadNs_ + FramePacer::kFrameIntervalNs - FramePacer::nowNs();
  return left <= 0 ? 0 : static_cast<int>(left / 1'000'000) + 1;
}

void TerminalDisplay::showFrame(const Screen& screen) {
  // A frame after a resize is the repaint at the new size (or, within a
  // frame interval of the last size read, one more at the old size).
  takeNewSize();
  writeOut(frameOf(screen));
  pacer_.frameDone();
}

void TerminalDisplay::present(const Screen& screen, Moment) {
  screen_ = &screen;
  if (outputFd_ < 0) return;
  if (signals::attention() && signals::takeResize()) resizePending_ = true;
  showFrame(screen);
  pacer_.restart();
}

void TerminalDisplay::presentSoon(const Screen& screen, Moment moment) {
  if (outputFd_ < 0 || !pacer_.frameDueAt(FramePacer::nowNs())) return;
  present(screen, moment);
}

void TerminalDisplay::idle(const Screen& screen) {
  if (signals::attention()) serviceSignals();
  if (!pacer_.due()) return;
  screen_ = &screen;
  readTypedAhead();
  if (outputFd_ >= 0) showFrame(screen);
}

void TerminalDisplay::beep() {
  const std::int64_t now = FramePacer::nowNs();
  if (lastBell_ != 0 && now - lastBell_ < kBellIntervalNs) return;
  lastBell_ = now;
  writeOut(kBell);
}

/*** Keys ***/

void TerminalDisplay::keepKeys() {
  bool dropped = false;
  for (const Key& key : batch_) {
    const bool ends = key.kind == KeyKind::kBreak || key.kind == KeyKind::kEndOfInput;
    if (keys_.size() < kMaxTypedAhead || (ends && keys_.size() == kMaxTypedAhead)) {
      keys_.push_back(key);
    } else {
      dropped = true;
    }
  }
  if (dropped) beep();
}

bool TerminalDisplay::keyWaitUnseen() {
  if (outputFd_ < 0 || !renderer_.terminalTooSmall()) return false;
  keyWaitSkipped_ = true;
  return true;
}

void TerminalDisplay::savePictures(int requests) {
  // Each picture is written whole: a paste of many F12 keys looks at the
  // signals between them, so that an ending signal still ends the run.
  for (; requests > 0; --requests) {
    if (signals::pendingEnd() != 0) break;
    if (pictures_ != nullptr && screen_ != nullptr && !pictures_->save(*screen_).saved) beep();
  }
}

/*** Pixels ***/

std::string TerminalDisplay::frameOf(const Screen& screen) {
  if (!painter_) return renderer_.render(composeFrame(screen));
  std::string pixels;
  // A terminal too small shows the notice alone; the picture comes back
  // whole with the size.
  if (!renderer_.terminalTooSmall()) painter_->paint(screen, renderer_.repaintsAll(), pixels);
  if (painter_->terminalDrawsText()) return renderer_.render(composeFrame(screen, false), pixels);
  // The picture holds the text of its rows: their cells stay blank; the
  // rows below it (if any) are text and braille.
  const int rows = painter_->pictureRows();
  if (rows >= CellFrame::kRows) return renderer_.render(CellFrame{}, pixels);
  CellFrame frame = composeFrame(screen);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= CellFrame::kColumns; ++c) frame.at(r, c) = DisplayCell{};
  }
  if (frame.cursorRow <= rows) frame.cursorVisible = false;
  return renderer_.render(frame, pixels);
}

int TerminalDisplay::pictureRows() const {
  // A picture on the terminal's last row scrolls the screen (sixel): the
  // console's last row stays text when it is the terminal's last.
  return terminalRows_ > CellFrame::kRows ? CellFrame::kRows : CellFrame::kRows - 1;
}

std::string TerminalDisplay::repaintBytes() {
  return screen_ != nullptr ? frameOf(*screen_) : renderer_.repaint();
}

std::string_view TerminalDisplay::pixelQuestions() {
  if (asked_ || !answersComeHere_ || pixels_.choice == GraphicsChoice::kBraille ||
      !pixels_.painters) {
    return {};
  }
  asked_ = true;
  probe_.asked(FramePacer::nowNs());
  // Asked for by name, only the cell size is still to be found out.
  return pixels_.choice == GraphicsChoice::kAuto ? GraphicsProbe::questions()
                                                 : GraphicsProbe::cellSizeQuestion();
}

void TerminalDisplay::takeReplies() {
  // However many answers came at once, they repaint once at most.
  const CellPixels cellBefore = probe_.cell();
  for (const TerminalReply& reply : decoder_.takeReplies()) {
    if (painter_ && reply.kind == TerminalReply::Kind::kGraphics) painter_->takeAnswer(reply.text);
    probe_.take(reply);
  }
  if (followAnswers()) return;  // the switch repainted everything
  if (painter_ && !(probe_.cell() == cellBefore) && updateCellSize(windowCell_) && outputFd_ >= 0) {
    renderer_.invalidate();
    writeOut(repaintBytes());
  }
}

bool TerminalDisplay::followAnswers() {
  if (answersFollowed_ || !probe_.done() || pixels_.choice != GraphicsChoice::kAuto) return false;
  answersFollowed_ = true;
  Graphics graphics = probe_.choose(GraphicsChoice::kAuto);
  // Sixel is drawn in the terminal's pixels: without the cell size it
  // cannot be scaled to the cells.
  if (graphics == Graphics::kSixel && !windowCell_.known() && !probe_.cell().known()) {
    graphics = Graphics::kBraille;
  }
  if (graphics == graphics_) return false;
  useGraphics(graphics);
  return true;
}

int TerminalDisplay::tailWaitMs() const {
  const std::int64_t now = FramePacer::nowNs();
  if (!decoder_.mayBeReply() || !probe_.owed(now)) return kEscapeWaitMs;
  // Up to the moment the answers are no longer waited for, rounded up.
  const std::int64_t left = probe_.owedUntilNs() - now;
  return std::max(kEscapeWaitMs, static_cast<int>((left + 999'999) / 1'000'000));
}

bool TerminalDisplay::updateCellSize(CellPixels fromTerminal) {
  const CellPixels cell = fromTerminal.known() ? fromTerminal : probe_.cell();
  if (cell == paintedCell_) return false;
  paintedCell_ = cell;
  painter_->setCellSize(cell);
  return true;
}

void TerminalDisplay::useGraphics(Graphics graphics) {
  if (graphics == Graphics::kBraille) {
    painter_.reset();
    noteHandBack({}, false);
  } else {
    std::string error;
    std::unique_ptr<PixelPainter> painter =
        pixels_.painters ? pixels_.painters(graphics, error) : nullptr;
    if (!painter) {
      pixelsError_ = error.empty() ? "no painter for the terminal's pixels" : error;
      return;  // braille it stays
    }
    // The old picture goes before the new one comes.
    if (painter_) writeOut(painter_->handBack());
    painter_ = std::move(painter);
    noteHandBack(painter_->handBack(), true);
    paintedCell_ = CellPixels{-1, -1};
    updateCellSize(windowCell_);
    painter_->setPictureRows(pictureRows());
  }
  graphics_ = graphics;
  if (outputFd_ < 0) return;
  renderer_.invalidate();
  // The first present paints the rest.
  if (screen_ != nullptr) writeOut(repaintBytes());
}

}  // namespace displays::terminal
