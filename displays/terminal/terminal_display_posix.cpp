// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include "displays/output.h"
#include "displays/signals.h"
#include "displays/terminal/escapes.h"
#include "displays/terminal/terminal_display.h"

namespace displays::terminal {

using console::OutputClosed;
using console::OutputFailed;
using console::SignalEnd;

namespace {

/*** Constants ***/

constexpr std::string_view kBell = "\a";
// The bell rings at most this often.
constexpr std::int64_t kBellIntervalNs = 250'000'000;
// Bytes taken from the terminal at a time: a paste comes in big pieces.
constexpr std::size_t kReadSize = 4096;

// After an ESC, this long without another byte means the ESC key itself.
constexpr int kEscapeWaitMs = 50;
// At the hand-back, the answers still owed are waited for this long at
// most: answers that came after it would reach the shell as typed text.
constexpr std::int64_t kOwedAtTheEndNs = 200'000'000;
// The key wait's pause.
constexpr long kPauseNs = 500'000'000;

/*** Emergency restore on a crash ***/

// What the crash handler needs, kept where a handler may read it: plain
// data filled before it is armed. Only async-signal-safe calls touch it.
struct Emergency {
  int terminalFds[2] = {-1, -1};
  termios saved[2] = {};
  int terminalCount = 0;
  int screenFd = -1;  // where the restore string goes, -1 for none
  // What takes the terminal's picture away (the kitty image), written
  // first; the length is set only once the bytes are in place.
  char pixelsHandBack[64] = {};
  std::atomic<std::size_t> pixelsHandBackLength{0};
};
Emergency emergency;
std::atomic<bool> emergencyArmed{false};

// End a cut frame's synchronized output, default colours, cursor shown,
// the screen cleared, main screen back: the undo of everything the display
// does to a screen, the same bytes as the steps of a normal hand-back.
// Put together when the program is built: plain bytes a handler may write.
constexpr std::string_view kEmergencySteps[] = {kEndSynchronizedOutput, kResetRendition,
                                                kShowCursor, kClearScreen, kLeaveAlternateScreen};
constexpr std::size_t kEmergencyRestoreLength = [] {
  std::size_t length = 0;
  for (const std::string_view step : kEmergencySteps) length += step.size();
  return length;
}();
constexpr std::array<char, kEmergencyRestoreLength> kEmergencyRestore = [] {
  std::array<char, kEmergencyRestoreLength> bytes{};
  std::size_t at = 0;
  for (const std::string_view step : kEmergencySteps) {
    for (const char c : step) bytes[at++] = c;
  }
  return bytes;
}();

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction previousCrashActions[4];
stack_t previousAltStack;
// The handler runs on a stack of its own: a stack overflow is a crash too.
alignas(16) char crashStack[64 * 1024];

// The emergency restore itself, from a handler. `withoutBlocking`: the
// screen's bytes go only as far as the terminal takes them at once (its
// descriptor non-blocking for those writes only), for a terminal that
// nobody reads must not hold the end up.
void emergencyRestore(bool withoutBlocking) {
  if (!emergencyArmed.load()) return;
  if (emergency.screenFd >= 0) {
    const int flags = withoutBlocking ? fcntl(emergency.screenFd, F_GETFL) : -1;
    if (flags >= 0) fcntl(emergency.screenFd, F_SETFL, flags | O_NONBLOCK);
    const std::size_t pixels = emergency.pixelsHandBackLength.load();
    if (pixels > 0) {
      [[maybe_unused]] const ssize_t p =
          ::write(emergency.screenFd, emergency.pixelsHandBack, pixels);
    }
    [[maybe_unused]] const ssize_t n =
        ::write(emergency.screenFd, kEmergencyRestore.data(), kEmergencyRestore.size());
    if (flags >= 0) fcntl(emergency.screenFd, F_SETFL, flags);
  }
  for (int i = 0; i < emergency.terminalCount; ++i) {
    tcsetattr(emergency.terminalFds[i], TCSANOW, &emergency.saved[i]);
  }
}

extern "C" void onCrash(int signal) {
  emergencyRestore(false);
  // SA_RESETHAND has put the default action back: raised again, the signal
  // ends the process as it would have without this handler.
  raise(signal);
}

// Before an ending signal ends the process from its handler (signals.h).
void lastResort() { emergencyRestore(true); }

// What the crash restore writes first while pixels are shown: the string
// terminator (a crash may cut an image in the middle), then `handBack`.
void setEmergencyPixels(std::string_view handBack, bool pixels) {
  emergency.pixelsHandBackLength.store(0);
  if (!pixels || kStringTerminator.size() + handBack.size() > sizeof emergency.pixelsHandBack)
    return;
  std::memcpy(emergency.pixelsHandBack, kStringTerminator.data(), kStringTerminator.size());
  if (!handBack.empty()) {
    std::memcpy(emergency.pixelsHandBack + kStringTerminator.size(), handBack.data(),
                handBack.size());
  }
  emergency.pixelsHandBackLength.store(kStringTerminator.size() + handBack.size());
}

void armEmergencyRestore() {
  stack_t stack{};
  stack.ss_sp = crashStack;
  stack.ss_size = sizeof crashStack;
  stack.ss_flags = 0;
  sigaltstack(&stack, &previousAltStack);
  struct sigaction action {};
  action.sa_handler = onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int i = 0; i < 4; ++i) sigaction(kCrashSignals[i], &action, &previousCrashActions[i]);
  emergencyArmed.store(true);
  signals::setLastResort(lastResort);
}

void disarmEmergencyRestore() {
  signals::setLastResort(nullptr);
  emergencyArmed.store(false);
  for (int i = 0; i < 4; ++i) sigaction(kCrashSignals[i], &previousCrashActions[i], nullptr);
  sigaltstack(&previousAltStack, nullptr);
}

/*** Raw mode ***/

// `signalKeys`: CTRL+C, CTRL+\ and CTRL+Z stay signals (a terminal that
// only shows the run).
termios rawMode(termios t, bool signalKeys) {
  // No break, CR, parity or strip handling of input; no XON/XOFF, so
  // CTRL+S and CTRL+Q reach the program.
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // No output processing: the display sends only its own sequences.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No echo, no line editing, no signals from keys (CTRL+C, CTRL+Z,
  // CTRL+\ are keys), no CTRL+V literal-next.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (signalKeys) t.c_lflag |= ISIG;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // A read returns as soon as one byte is there.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Whether two descriptors are the same terminal (standard input and
// output usually are, through different descriptors).
bool sameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

/*** Taking the terminal over and handing it back ***/

void TerminalDisplay::UndoStack::unwind() noexcept {
  while (!steps_.empty()) {
    std::function<void()> step = std::move(steps_.back());
    steps_.pop_back();
    step();
  }
}

TerminalDisplay::TerminalDisplay(int inputFd, int outputFd, PixelSettings pixels)
    : inputFd_(inputFd), outputFd_(outputFd), pixels_(std::move(pixels)) {
  inputIsTerminal_ = inputFd_ >= 0 && isatty(inputFd_) == 1;
  // The answers come only to the terminal that was asked, and only a
  // keyboard that is that terminal reads them.
  answersComeHere_ = inputIsTerminal_ && outputFd_ >= 0 && isatty(outputFd_) == 1 &&
                     sameTerminal(inputFd_, outputFd_);
  findTerminals();
  if (terminalCount_ > 0 || outputFd_ >= 0) {
    // Before anything changes: a suspend that comes while the terminal is
    // taken over waits for the first look instead of stopping the process
    // with the terminal half taken.
    signals::setSuspender(this);
    suspendRegistration_.suspender = this;
  }
  takeTerminalsOver();
  // Asked for by name: shown at once, whatever the terminal says.
  if (pixels_.choice == GraphicsChoice::kKitty) useGraphics(Graphics::kKitty);
  if (pixels_.choice == GraphicsChoice::kSixel) useGraphics(Graphics::kSixel);
}

TerminalDisplay::~TerminalDisplay() { undo_.unwind(); }

void TerminalDisplay::findTerminals() {
  // Both modes are saved before either is changed: the two descriptors
  // are usually the same terminal.
  for (int fd : {outputFd_, inputFd_}) {
    if (fd < 0 || (terminalCount_ == 1 && terminalFds_[0] == fd)) continue;
    if (tcgetattr(fd, &savedModes_[terminalCount_]) == 0) {
      signalKeys_[terminalCount_] = !(inputIsTerminal_ && sameTerminal(fd, inputFd_));
      terminalFds_[terminalCount_++] = fd;
    }
  }
}

void TerminalDisplay::takeTerminalsOver() {
  const bool changesScreen = outputFd_ >= 0;

  if (terminalCount_ > 0 || changesScreen) {
    if (!emergencyArmed.load()) {
      emergency.terminalCount = terminalCount_;
      for (int i = 0; i < terminalCount_; ++i) {
        emergency.terminalFds[i] = terminalFds_[i];
        emergency.saved[i] = savedModes_[i];
      }
      emergency.screenFd = outputFd_;
      setEmergencyPixels(painter_ ? painter_->handBack() : std::string_view(), painter_ != nullptr);
      armEmergencyRestore();
      undo_.push([] { disarmEmergencyRestore(); });
    }
  }

  for (int i = 0; i < terminalCount_; ++i) {
    // Started in the background, the process stops (SIGTTOU) at the first
    // change until it is in the foreground; an end that comes meanwhile
    // (with the continue that lets it act) ends the take-over there: the
    // next change would only stop the process again, for good.
    if (signals::pendingEnd() != 0) return;
    const termios raw = rawMode(savedModes_[i], signalKeys_[i]);
    if (tcsetattr(terminalFds_[i], TCSANOW, &raw) != 0) continue;
    // Keys typed and never read (while the loop ran, after the last
    // question) are dropped rather than handed to the shell. The modes are
    // put back at once, not after the output has drained (TCSAFLUSH), which
    // may never happen when nobody reads the terminal.
    undo_.push([fd = terminalFds_[i], original = savedModes_[i]] {
      tcflush(fd, TCIFLUSH);
      tcsetattr(fd, TCSANOW, &original);
    });
  }
  // Before the flush and while the modes are raw (a partial line is
  // read): the answers still owed, which would otherwise come to the
  // shell.
  if (answersComeHere_ && terminalCount_ > 0) undo_.push([this] { collectOwedAnswers(); });

  if (!changesScreen || signals::pendingEnd() != 0) return;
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

/*** Suspend and continue ***/

void TerminalDisplay::suspendHere() {
  // Handed back as at the end of a run (modes, screen, cursor, colours,
  // the crash restore), so the shell gets its terminal as it left it.
  undo_.unwind();
  decoder_.reset();  // the rest of a cut sequence is gone with the flush
  // Stopped here, unless a continue came first.
  signals::stopUntilContinued();
  // Continued (in the foreground, or the first tcsetattr stops the
  // process again with SIGTTOU until it is).
  takeTerminalsOver();
  repaintAll();
  // The last answers may have come during the hand-back.
  followAnswers();
}

void TerminalDisplay::continued() {
  // Stopped by an outside SIGSTOP with the terminal still taken: the
  // shell may have put its own modes back and drawn on the screen.
  if (signals::pendingEnd() != 0) return;  // ending: nothing to take again
  for (int i = 0; i < terminalCount_; ++i) {
    const termios raw = rawMode(savedModes_[i], signalKeys_[i]);
    tcsetattr(terminalFds_[i], TCSANOW, &raw);
  }
  if (outputFd_ < 0) return;
  std::string setUp;
  setUp += kEnterAlternateScreen;
  setUp += kHideCursor;
  setUp += kClearScreen;
  writeOut(setUp);
  repaintAll();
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
  const WriteResult r = writeAll(outputFd_, true, bytes, WriteMode::kHandBack);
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
    const WriteResult r = writeAll(outputFd_, true, bytes, WriteMode::kFrame);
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

void TerminalDisplay::readTerminalSize() {
  winsize ws{};
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    renderer_.setTerminalSize(ws.ws_row, ws.ws_col);
    terminalRows_ = ws.ws_row;
    // The pixel fields, where the terminal fills them in (kitty, xterm);
    // fields that make a cell no terminal has count as none.
    windowCell_ = CellPixels{ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    if (!windowCell_.plausible()) windowCell_ = CellPixels{};
    if (painter_) {
      painter_->setPictureRows(pictureRows());
      updateCellSize(windowCell_);
      // None there: the terminal is asked, and its answer repaints.
      if (!windowCell_.known() && answersComeHere_) {
        probe_.asked(FramePacer::nowNs());
        writeOut(GraphicsProbe::cellSizeQuestion());
      }
    }
  } else {
    // No size to be had (not a terminal): assume the grid fits.
    renderer_.setTerminalSize(CellFrame::kRows, CellFrame::kColumns);
  }
}

void TerminalDisplay::serviceSignals() {
  signals::throwIfPending();
  if (signals::takeResize() && outputFd_ >= 0) {
    readTerminalSize();
    writeOut(repaintBytes());
  }
}

void TerminalDisplay::showFrame(const Screen& screen) {
  writeOut(frameOf(screen));
  pacer_.frameDone();
}

void TerminalDisplay::present(const Screen& screen, Moment) {
  screen_ = &screen;
  if (outputFd_ < 0) return;
  if (signals::attention() && signals::takeResize()) readTerminalSize();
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

void TerminalDisplay::readInput() {
  char buffer[kReadSize];
  const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
  if (n > 0) {
    batch_.clear();
    std::string_view typed(buffer, static_cast<std::size_t>(n));
    std::string decoded;  // typed in the terminal's character set, as UTF-8
    if (typedText_ != nullptr) {
      decoded = typedText_->decode(typed);
      typed = decoded;
    }
    decoder_.feed(typed, batch_);
    keepKeys();
    if (decoder_.hasReplies()) takeReplies();
    // Each picture is written whole: a paste of many F12 keys looks at the
    // signals between them, so that an ending signal still ends the run.
    for (int requests = decoder_.takePictureRequests(); requests > 0; --requests) {
      if (signals::pendingEnd() != 0) break;
      if (pictures_ != nullptr && screen_ != nullptr && !pictures_->save(*screen_).saved) beep();
    }
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (inputIsTerminal_) {
    // The terminal hung up: nothing can be shown or typed any more.
    closed_ = true;
    closedReported_ = true;
    throw OutputClosed{};
  }
  keys_.push_back(Key::of(KeyKind::kEndOfInput));
}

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

void TerminalDisplay::readTypedAhead() {
  if (inputFd_ < 0) return;
  if (!keys_.empty() && keys_.back().kind == KeyKind::kEndOfInput) return;
  // A few reads at most: whatever is left comes with the next frame.
  for (int i = 0; i < 4; ++i) {
    pollfd p{inputFd_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    readInput();
  }
}

Key TerminalDisplay::readKey() {
  // Without a terminal to type at, there are no keys: the run ends as at
  // the end of redirected input.
  if (inputFd_ < 0) return Key::of(KeyKind::kEndOfInput);
  // The key of a key wait nobody could see.
  if (keyWaitSkipped_) {
    keyWaitSkipped_ = false;
    return Key::of(KeyKind::kIgnored);
  }
  for (;;) {
    if (signals::attention()) serviceSignals();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    const int rc = poll(fds, 2, decoder_.pending() ? tailWaitMs() : -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (rc == 0) {
      // Nothing followed the start of a sequence: a lone ESC, or an
      // answer cut short (its tail no longer waited for).
      if (tailWaitMs() > kEscapeWaitMs) continue;
      batch_.clear();
      decoder_.flush(batch_);
      keepKeys();
      continue;
    }
    if (fds[1].revents != 0) signals::drainWake();
    if (fds[0].revents != 0) readInput();
  }
}

bool TerminalDisplay::keyWaiting() {
  if (!keys_.empty()) return true;
  if (inputFd_ < 0) return false;
  pollfd p{inputFd_, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) readInput();
  return !keys_.empty();
}

void TerminalDisplay::discardTypeahead() {
  keys_.clear();
  decoder_.reset();
  if (typedText_ != nullptr) typedText_->reset();
  if (inputFd_ < 0) return;
  if (inputIsTerminal_) tcflush(inputFd_, TCIFLUSH);
  // What has already arrived and is not a terminal's to flush (a pipe).
  for (;;) {
    pollfd p{inputFd_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) break;
    char buffer[256];
    if (::read(inputFd_, buffer, sizeof buffer) <= 0) break;
  }
}

bool TerminalDisplay::keyWaitUnseen() {
  if (outputFd_ < 0 || !renderer_.terminalTooSmall()) return false;
  keyWaitSkipped_ = true;
  return true;
}

void TerminalDisplay::pause() {
  if (signals::attention()) serviceSignals();
  if (keyWaitUnseen()) return;
  timespec left{0, kPauseNs};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (signals::attention()) serviceSignals();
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

void TerminalDisplay::collectOwedAnswers() noexcept {
  // An ending signal hands the terminal back at once.
  if (inputFd_ < 0 || signals::pendingEnd() != 0) return;
  const std::int64_t until = std::min(FramePacer::nowNs() + kOwedAtTheEndNs, probe_.owedUntilNs());
  std::vector<Key> keys;  // dropped, as the flush that follows drops them
  for (std::int64_t now = FramePacer::nowNs(); probe_.owed(now) && now < until;
       now = FramePacer::nowNs()) {
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    const int ms = static_cast<int>((until - now + 999'999) / 1'000'000);
    const int rc = poll(fds, 2, ms);
    if (rc < 0 && errno != EINTR) return;
    if (signals::pendingEnd() != 0) return;
    if (rc <= 0) continue;
    if (fds[1].revents != 0) signals::drainWake();
    if ((fds[0].revents & POLLIN) == 0) {
      if (fds[0].revents != 0) return;  // hung up
      continue;
    }
    char buffer[kReadSize];
    const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;
    }
    keys.clear();
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys);
    // The probe notes them (what they choose is shown once the terminal
    // is taken over again, after a suspend); nothing is drawn now.
    for (const TerminalReply& reply : decoder_.takeReplies()) probe_.take(reply);
  }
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
    setEmergencyPixels({}, false);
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
    setEmergencyPixels(painter_->handBack(), true);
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
