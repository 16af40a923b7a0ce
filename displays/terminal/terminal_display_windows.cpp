// SPDX-License-Identifier: MIT
// The terminal display on the Windows console (Windows Terminal, the
// classic console host, wine's console): the frames are the same
// virtual-terminal sequences as on a terminal, written in UTF-8; the keys
// are the console's key events (console_keys.h); a resize is the
// console's buffer-size event.
//
// The console's input and output modes and its two code pages are saved
// first and put back at every end: the undo steps of a normal end, of an
// ending signal (CTRL+Break, the console closed: see signals_windows.cpp)
// and of a failed start; the emergency restore of a crash (an unhandled
// exception, abort()) and of a console closed while the run does not end
// (its last resort). The keyboard's console takes CTRL+C as a key: with
// the console's processed input off, Windows gives it as a key event; a
// console that still sends it as a control event (wine's, whose terminal
// sends the signal) has it taken as the key here, so that CTRL+C at a
// question is "*Break*" either way. CTRL+Break stays an ending signal.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "displays/input_wait.h"
#include "displays/output.h"
#include "displays/signals.h"
#include "displays/terminal/console_keys.h"
#include "displays/terminal/emergency_pixels.h"
#include "displays/terminal/escapes.h"
#include "displays/terminal/terminal_display.h"

namespace displays::terminal {

using console::OutputClosed;

namespace {

// How often a wait looks at the notes of the signals and at CTRL+C (the
// console's handler runs on a thread of its own and wakes no wait).
constexpr DWORD kLookEveryMs = 10;
// Input records taken from the console at a time.
constexpr DWORD kRecordsAtOnce = 64;
// Bytes taken from input that is no console (a device) at a time.
constexpr std::size_t kReadSize = 4096;

// A console may pass the sequences on to a terminal as text (wine's, on
// a terminal, where it keeps a screen of its own): the sequences then
// reach the terminal, which acts on them, but the console counts each of
// their characters as a cell and moves its own cursor on by them, breaking
// its lines where it thinks they are full, erasing what it thinks is
// blank at their ends and placing the terminal's cursor where it thinks
// its own is. Such a console (found by a cursor move it does not make) is
// given rows as long as it takes and a hidden cursor, and its cursor is
// put back to its row's start while the row still has room for any write
// the display makes (a braille frame is a few thousand characters).
constexpr SHORT kPassingOnRow = 32000;
constexpr SHORT kPassingOnRoom = 16000;
constexpr std::string_view kProbeRight = "\x1b[C";
constexpr std::string_view kProbeLeft = "\x1b[D";

// The console's modes as found: what the display sets.
constexpr DWORD kOutputModes = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
// No line input, no echo, no processed input (CTRL+C a key), no quick
// edit (a mouse selection would hold the output up); resizes reported.
constexpr DWORD kInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

/*** Emergency restore ***/

// What the crash restore needs, filled before it is armed.
struct Emergency {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  bool writesScreen = false;  // the screen was set up: its restore string is written
  // Written first while pixels are shown.
  EmergencyPixels pixels;
};
Emergency emergency;
std::atomic<bool> emergencyArmed{false};
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
void (*previousAbort)(int) = SIG_DFL;

void writeRaw(HANDLE handle, const char* bytes, std::size_t length) {
  DWORD written = 0;
  WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr);
}

// Once, from whichever way out comes first.
void emergencyRestore() {
  if (!emergencyArmed.exchange(false)) return;
  if (emergency.writesScreen && emergency.output != INVALID_HANDLE_VALUE) {
    const std::string_view pixels = emergency.pixels.bytes();
    if (!pixels.empty()) writeRaw(emergency.output, pixels.data(), pixels.size());
    writeRaw(emergency.output, kEmergencyRestore.data(), kEmergencyRestore.size());
  }
  if (emergency.input != INVALID_HANDLE_VALUE) SetConsoleMode(emergency.input, emergency.inputMode);
  if (emergency.output != INVALID_HANDLE_VALUE) {
    SetConsoleMode(emergency.output, emergency.outputMode);
  }
  SetConsoleCP(emergency.inputCodePage);
  SetConsoleOutputCP(emergency.outputCodePage);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  emergencyRestore();
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void onAbort(int signal) {
  emergencyRestore();
  // Raised again with the default action, it ends the process as it would
  // have.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void lastResort() { emergencyRestore(); }

void armEmergencyRestore() {
  emergencyArmed.store(true);
  previousFilter = SetUnhandledExceptionFilter(onCrash);
  previousAbort = std::signal(SIGABRT, onAbort);
  signals::setLastResort(lastResort);
}

void disarmEmergencyRestore() {
  signals::setLastResort(nullptr);
  std::signal(SIGABRT, previousAbort == SIG_ERR ? SIG_DFL : previousAbort);
  SetUnhandledExceptionFilter(previousFilter);
  emergencyArmed.store(false);
}

/*** CTRL+C as a key ***/

std::atomic<bool> breakIsKey{false};
std::atomic<int> breakKeys{0};

// Runs before the signals' handler (the last one added runs first).
BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT || !breakIsKey.load()) return FALSE;
  breakKeys.fetch_add(1);
  return TRUE;
}

HANDLE consoleOf(int fd, DWORD& mode) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool eventsWaiting(HANDLE input) {
  DWORD count = 0;
  return GetNumberOfConsoleInputEvents(input, &count) != 0 && count > 0;
}

}  // namespace

// The console's handles (INVALID_HANDLE_VALUE: that side is no console)
// and what was found on them.
struct TerminalDisplay::Platform {
  HANDLE input = INVALID_HANDLE_VALUE;   // where the key events come from
  HANDLE output = INVALID_HANDLE_VALUE;  // the screen
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  bool passesOn = false;  // the console passes the sequences on as text (see kPassingOnRow)
  ConsoleKeyReader keys;

  bool consoleInput() const { return input != INVALID_HANDLE_VALUE; }
  bool consoleOutput() const { return output != INVALID_HANDLE_VALUE; }
};

/*** Taking the console over and handing it back ***/

TerminalDisplay::TerminalDisplay(int inputFd, int outputFd, PixelSettings pixels)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      pixels_(std::move(pixels)),
      platform_(std::make_unique<Platform>()) {
  findTerminals();
  inputIsTerminal_ = platform_->consoleInput();
  // The console's key events carry no answers of the terminal: nothing
  // is asked.
  answersComeHere_ = false;
  takeTerminalsOver();
  // Asked for by name: shown at once.
  if (pixels_.choice == GraphicsChoice::kKitty) useGraphics(Graphics::kKitty);
  if (pixels_.choice == GraphicsChoice::kSixel) useGraphics(Graphics::kSixel);
}

TerminalDisplay::~TerminalDisplay() { undo_.unwind(); }

void TerminalDisplay::findTerminals() {
  Platform& p = *platform_;
  p.input = consoleOf(inputFd_, p.inputMode);
  p.output = consoleOf(outputFd_, p.outputMode);
  terminalCount_ = (p.consoleInput() ? 1 : 0) + (p.consoleOutput() ? 1 : 0);
  p.inputCodePage = GetConsoleCP();
  p.outputCodePage = GetConsoleOutputCP();
}

void TerminalDisplay::takeTerminalsOver() {
  Platform& p = *platform_;
  if (terminalCount_ == 0) {
    // Neither side is a console (output to a device): the frames are
    // written all the same, and there is nothing to hand back.
    if (outputFd_ >= 0 && signals::pendingEnd() == 0) takeScreenOver();
    return;
  }
  if (!emergencyArmed.load()) {
    emergency.input = p.input;
    emergency.output = p.output;
    emergency.inputMode = p.inputMode;
    emergency.outputMode = p.outputMode;
    emergency.inputCodePage = p.inputCodePage;
    emergency.outputCodePage = p.outputCodePage;
    emergency.writesScreen = false;
    emergency.pixels.set({}, false);
    armEmergencyRestore();
    undo_.push([] { disarmEmergencyRestore(); });
  }

  // UTF-8 both ways: the frames are UTF-8 (the keys come as UTF-16
  // whatever the input's code page is, but it is handed back as found too).
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  undo_.push([&p] {
    SetConsoleCP(p.inputCodePage);
    SetConsoleOutputCP(p.outputCodePage);
  });
  if (p.consoleOutput()) {
    // DISABLE_NEWLINE_AUTO_RETURN where the console knows it: the frames
    // place the cursor themselves.
    const DWORD mode = p.outputMode | kOutputModes;
    if (SetConsoleMode(p.output, mode | DISABLE_NEWLINE_AUTO_RETURN) == 0) {
      SetConsoleMode(p.output, mode);
    }
    undo_.push([&p] { SetConsoleMode(p.output, p.outputMode); });
    if (outputFd_ >= 0) adaptToPassingOn();
  }
  if (p.consoleInput()) {
    SetConsoleMode(p.input, kInputMode);
    // Keys typed and never read are dropped rather than handed to the
    // shell, as on a terminal.
    undo_.push([&p] {
      FlushConsoleInputBuffer(p.input);
      SetConsoleMode(p.input, p.inputMode);
    });
    breakKeys.store(0);
    breakIsKey.store(true);
    SetConsoleCtrlHandler(onControl, TRUE);
    undo_.push([] {
      SetConsoleCtrlHandler(onControl, FALSE);
      breakIsKey.store(false);
    });
  }
  if (outputFd_ < 0 || signals::pendingEnd() != 0) return;
  emergency.writesScreen = p.consoleOutput();
  takeScreenOver();
}

void TerminalDisplay::adaptToPassingOn() {
  Platform& p = *platform_;
  CONSOLE_SCREEN_BUFFER_INFO before{};
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (GetConsoleScreenBufferInfo(p.output, &before) == 0) return;
  // A cursor move: one column on a console that acts on it, as many as
  // the sequence has characters on one that passes it on as text. Moved
  // back at once (passed on, both reach the terminal and cancel out).
  writeRaw(p.output, kProbeRight.data(), kProbeRight.size());
  const bool read = GetConsoleScreenBufferInfo(p.output, &after) != 0;
  writeRaw(p.output, kProbeLeft.data(), kProbeLeft.size());
  if (!read || after.dwCursorPosition.Y != before.dwCursorPosition.Y ||
      after.dwCursorPosition.X - before.dwCursorPosition.X !=
          static_cast<SHORT>(kProbeRight.size())) {
    return;
  }
  p.passesOn = true;
  // Its rows made as long as they can be, so that a write never reaches
  // a row's end there (keepRoom() starts the row afresh in time); its
  // cursor hidden, so that it never places the terminal's cursor itself.
  const COORD wide{kPassingOnRow, before.dwSize.Y};
  if (SetConsoleScreenBufferSize(p.output, wide) != 0) {
    undo_.push([&p, size = before.dwSize] {
      SetConsoleScreenBufferSize(p.output, size);
      // What is written after the hand-back (a note on standard error)
      // starts where the terminal's cursor is then, at the start of the
      // line the run began on: the console moves there by a carriage
      // return before it writes.
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (GetConsoleScreenBufferInfo(p.output, &info) != 0) {
        SetConsoleCursorPosition(p.output, COORD{0, info.dwCursorPosition.Y});
      }
    });
  }
  // Its cursor stays hidden to the end: shown again, the console would
  // move the terminal's cursor to where it thinks its own is, away from
  // where the hand-back leaves it (where the run began, which such a
  // console does not know: what was on the terminal before is not in its
  // screen).
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(p.output, &cursor) != 0) {
    cursor.bVisible = FALSE;
    SetConsoleCursorInfo(p.output, &cursor);
  }
  keepRoom();
}

void TerminalDisplay::keepRoom() {
  const Platform& p = *platform_;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(p.output, &info) == 0) return;
  if (info.dwCursorPosition.X < kPassingOnRow - kPassingOnRoom) return;
  // Back to the row's start: the console moves the terminal's cursor to
  // its line's first column before the next write, so the next frame
  // places it afresh.
  SetConsoleCursorPosition(p.output, COORD{0, info.dwCursorPosition.Y});
  renderer_.forgetCursor();
}

WriteResult TerminalDisplay::writeBytes(std::string_view bytes, WriteMode mode) {
  const WriteResult result = writeAll(outputFd_, true, bytes, mode);
  if (platform_->passesOn) keepRoom();
  return result;
}

void TerminalDisplay::noteHandBack(std::string_view handBack, bool pixels) {
  emergency.pixels.set(handBack, pixels);
}

// The console has no job control: nothing suspends or continues the run.
void TerminalDisplay::suspendHere() {}
void TerminalDisplay::continued() {}

/*** Showing the screen ***/

void TerminalDisplay::readTerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const Platform& p = *platform_;
  if (p.consoleOutput() && GetConsoleScreenBufferInfo(p.output, &info) != 0) {
    // The window onto the buffer is what shows: the classic console's
    // buffer may be far longer.
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0 && columns > 0) {
      renderer_.setTerminalSize(rows, columns);
      terminalRows_ = rows;
      if (painter_) {
        painter_->setPictureRows(pictureRows());
        updateCellSize(windowCell_);
      }
      return;
    }
  }
  // No size to be had (no console): assume the grid fits.
  renderer_.setTerminalSize(CellFrame::kRows, CellFrame::kColumns);
}

/*** Keys ***/

namespace {

void takeBreakKeys(std::vector<Key>& batch) {
  for (int n = breakKeys.exchange(0); n > 0; --n) batch.push_back(Key::of(KeyKind::kBreak));
}

}  // namespace

void TerminalDisplay::readInput() {
  Platform& p = *platform_;
  batch_.clear();
  if (!p.consoleInput()) {
    // A device that is no console (NUL): bytes, as a terminal's.
    char buffer[kReadSize];
    const long n = displays::readInput(inputFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), batch_);
      decoder_.flush(batch_);
      keepKeys();
      savePictures(decoder_.takePictureRequests());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      keys_.push_back(Key::of(KeyKind::kEndOfInput));
    }
    return;
  }
  INPUT_RECORD records[kRecordsAtOnce];
  DWORD count = 0;
  if (ReadConsoleInputW(p.input, records, kRecordsAtOnce, &count) == 0) {
    if (GetLastError() == ERROR_OPERATION_ABORTED) return;  // cancelled: the notes are looked at
    // The console has gone: nothing can be shown or typed any more.
    closed_ = true;
    closedReported_ = true;
    throw OutputClosed{};
  }
  takeBreakKeys(batch_);
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const ConsoleKeyEvent event{
          key.bKeyDown != 0, key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar),
          static_cast<std::uint32_t>(key.dwControlKeyState), key.wRepeatCount};
      p.keys.take(event, batch_);
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && outputFd_ >= 0) {
      resizePending_ = true;
    }
  }
  keepKeys();
  savePictures(p.keys.takePictureRequests());
}

void TerminalDisplay::readTypedAhead() {
  if (inputFd_ < 0) return;
  if (!keys_.empty() && keys_.back().kind == KeyKind::kEndOfInput) return;
  const Platform& p = *platform_;
  if (breakKeys.load() != 0) {
    batch_.clear();
    takeBreakKeys(batch_);
    keepKeys();
  }
  // A few reads at most: whatever is left comes with the next frame.
  for (int i = 0; i < 4; ++i) {
    if (p.consoleInput() ? !eventsWaiting(p.input)
                         : waitForInput(inputFd_, 0) != InputWait::kReady) {
      return;
    }
    readInput();
  }
}

Key TerminalDisplay::readKey() {
  if (inputFd_ < 0) return Key::of(KeyKind::kEndOfInput);
  if (keyWaitSkipped_) {
    keyWaitSkipped_ = false;
    return Key::of(KeyKind::kIgnored);
  }
  const Platform& p = *platform_;
  for (;;) {
    if (signals::attention()) serviceSignals();
    if (breakKeys.load() != 0) {
      batch_.clear();
      takeBreakKeys(batch_);
      keepKeys();
    }
    repaintIfResized();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // A resize's repaint held back by the pace may be due sooner.
    DWORD wait = kLookEveryMs;
    const int repaintWait = msUntilResizeRepaint();
    if (repaintWait >= 0 && static_cast<DWORD>(repaintWait) < wait) {
      wait = static_cast<DWORD>(repaintWait);
    }
    if (!p.consoleInput()) {
      if (waitForInput(inputFd_, static_cast<int>(wait)) != InputWait::kTimedOut) readInput();
      continue;
    }
    const DWORD rc = WaitForSingleObject(p.input, wait);
    if (rc == WAIT_OBJECT_0) {
      readInput();
    } else if (rc == WAIT_FAILED) {
      closed_ = true;
      closedReported_ = true;
      throw OutputClosed{};
    }
  }
}

bool TerminalDisplay::keyWaiting() {
  if (!keys_.empty()) return true;
  if (inputFd_ < 0) return false;
  readTypedAhead();
  return !keys_.empty();
}

void TerminalDisplay::discardTypeahead() {
  keys_.clear();
  decoder_.reset();
  Platform& p = *platform_;
  p.keys.reset();
  breakKeys.store(0);
  if (inputFd_ < 0) return;
  if (!p.consoleInput()) {
    while (waitForInput(inputFd_, 0) == InputWait::kReady) {
      char buffer[256];
      if (displays::readInput(inputFd_, buffer, sizeof buffer) <= 0) break;
    }
    return;
  }
  // The keys go; a resize among them is still owed its repaint.
  INPUT_RECORD records[kRecordsAtOnce];
  DWORD count = 0;
  while (eventsWaiting(p.input) &&
         ReadConsoleInputW(p.input, records, kRecordsAtOnce, &count) != 0) {
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT && outputFd_ >= 0) {
        resizePending_ = true;
      }
    }
  }
}

void TerminalDisplay::pause() {
  if (signals::attention()) serviceSignals();
  if (keyWaitUnseen()) return;
  for (int waited = 0; waited < kPauseMs; waited += static_cast<int>(kLookEveryMs)) {
    Sleep(kLookEveryMs);
    if (signals::attention()) serviceSignals();
  }
  repaintIfResized();
}

}  // namespace displays::terminal
