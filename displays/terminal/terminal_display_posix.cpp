// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include "displays/output.h"
#include "displays/signals.h"
#include "displays/terminal/emergency_pixels.h"
#include "displays/terminal/escapes.h"
#include "displays/terminal/terminal_display.h"

namespace displays::terminal {

using console::OutputClosed;

namespace {

/*** Constants ***/

// Bytes taken from the terminal at a time: a paste comes in big pieces.
constexpr std::size_t kReadSize = 4096;

// At the hand-back, the answers still owed are waited for this long at
// most: answers that came after it would reach the shell as typed text.
constexpr std::int64_t kOwedAtTheEndNs = 200'000'000;

/*** Emergency restore on a crash ***/

// What the crash handler needs, kept where a handler may read it: plain
// data filled before it is armed. Only async-signal-safe calls touch it.
struct Emergency {
  int terminalFds[2] = {-1, -1};
  termios saved[2] = {};
  int terminalCount = 0;
  int screenFd = -1;  // where the restore string goes, -1 for none
  // Written first while pixels are shown.
  EmergencyPixels pixels;
};
Emergency emergency;
std::atomic<bool> emergencyArmed{false};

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
    if (const std::string_view pixels = emergency.pixels.bytes(); !pixels.empty()) {
      [[maybe_unused]] const ssize_t p = ::write(emergency.screenFd, pixels.data(), pixels.size());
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

// The modes of the terminals among the two descriptors, as found.
struct TerminalDisplay::Platform {
  termios savedModes[2] = {};
};

TerminalDisplay::TerminalDisplay(int inputFd, int outputFd, PixelSettings pixels)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      pixels_(std::move(pixels)),
      platform_(std::make_unique<Platform>()) {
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
    if (tcgetattr(fd, &platform_->savedModes[terminalCount_]) == 0) {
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
        emergency.saved[i] = platform_->savedModes[i];
      }
      emergency.screenFd = outputFd_;
      emergency.pixels.set(painter_ ? painter_->handBack() : std::string_view(),
                           painter_ != nullptr);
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
    const termios raw = rawMode(platform_->savedModes[i], signalKeys_[i]);
    if (tcsetattr(terminalFds_[i], TCSANOW, &raw) != 0) continue;
    // Keys typed and never read (while the loop ran, after the last
    // question) are dropped rather than handed to the shell. The modes are
    // put back at once, not after the output has drained (TCSAFLUSH), which
    // may never happen when nobody reads the terminal.
    undo_.push([fd = terminalFds_[i], original = platform_->savedModes[i]] {
      tcflush(fd, TCIFLUSH);
      tcsetattr(fd, TCSANOW, &original);
    });
  }
  // Before the flush and while the modes are raw (a partial line is
  // read): the answers still owed, which would otherwise come to the
  // shell.
  if (answersComeHere_ && terminalCount_ > 0) undo_.push([this] { collectOwedAnswers(); });

  if (!changesScreen || signals::pendingEnd() != 0) return;
  takeScreenOver();
}

void TerminalDisplay::noteHandBack(std::string_view handBack, bool pixels) {
  emergency.pixels.set(handBack, pixels);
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
    const termios raw = rawMode(platform_->savedModes[i], signalKeys_[i]);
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

WriteResult TerminalDisplay::writeBytes(std::string_view bytes, WriteMode mode) {
  return writeAll(outputFd_, true, bytes, mode);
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
    savePictures(decoder_.takePictureRequests());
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
    repaintIfResized();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    const int tailWait = decoder_.pending() ? tailWaitMs() : -1;
    // A resize's repaint held back by the pace is due before then.
    const int repaintWait = msUntilResizeRepaint();
    const bool forRepaint = repaintWait >= 0 && (tailWait < 0 || repaintWait < tailWait);
    const int rc = poll(fds, 2, forRepaint ? repaintWait : tailWait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (rc == 0 && forRepaint) continue;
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

void TerminalDisplay::pause() {
  if (signals::attention()) serviceSignals();
  if (keyWaitUnseen()) return;
  timespec left{0, kPauseMs * 1'000'000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (signals::attention()) serviceSignals();
  }
  repaintIfResized();
}

/*** Pixels ***/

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

}  // namespace displays::terminal
