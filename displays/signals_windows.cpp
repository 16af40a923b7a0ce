// SPDX-License-Identifier: MIT
// The ending signals on Windows: the console's control events. CTRL+C and
// CTRL+Break are noted as SIGINT; the console window closed, the user
// logging off and the system shutting down as SIGTERM. The handler runs on
// a thread of its own, which the system starts for each event: it notes
// the end, then cancels the main thread's blocking call every few
// milliseconds until the process ends (one that had not begun when the
// end was noted would not be cancelled otherwise), as the timer does on
// POSIX systems: a write that the reader holds up is so left
// (output_windows.cpp). The waits for input look at the note every few
// milliseconds (input_wait_windows.cpp).
//
// Windows has no resize signal, no suspend and no wake-up pipe: wakeFd()
// is -1, and the waits that know no better wait on their own.
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <system_error>

#include "console/display.h"
#include "displays/monotonic_clock.h"
#include "displays/signals.h"

namespace displays::signals {

namespace detail {
std::atomic<int> attention{0};
}  // namespace detail

namespace {

// How often the handler cancels the main thread's blocking call once an end is
// noted.
constexpr DWORD kCancelEveryMs = 10;
// How long the handler of a closed console waits for the run to end:
// Windows ends the process when the handler returns, and at the latest
// after some 5 s.
constexpr DWORD kCloseGraceMs = 4'000;

std::atomic<int> endSignal{0};
std::atomic<void (*)()> lastResortCall{nullptr};
std::atomic<std::int64_t> endNotedNs{0};
HANDLE mainThread = nullptr;
bool installed = false;

BOOL WINAPI onConsoleControl(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first one counts: it is the one the process ends by.
  int none = 0;
  if (endSignal.compare_exchange_strong(none, closing ? SIGTERM : SIGINT)) {
    endNotedNs.store(monotonicNs());
  }
  detail::attention.store(1);
  // Until the process ends (the main thread ends it, and this thread with
  // it), or, for a closed console, until Windows would end it anyway.
  for (DWORD waited = 0; !closing || waited < kCloseGraceMs; waited += kCancelEveryMs) {
    if (mainThread != nullptr) CancelSynchronousIo(mainThread);
    Sleep(kCancelEveryMs);
  }
  // The run has not ended in time: the console is handed back before
  // Windows ends the process.
  if (void (*restore)() = lastResortCall.load(); restore != nullptr) restore();
  return TRUE;
}

}  // namespace

void install() {
  if (installed) return;
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "the main thread's handle");
  }
  mainThread = self;
  if (!SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
    const DWORD error = GetLastError();
    CloseHandle(self);
    mainThread = nullptr;
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "the console's control handler");
  }
  installed = true;
}

void uninstall() {
  if (!installed) return;
  SetConsoleCtrlHandler(onConsoleControl, FALSE);
  CloseHandle(mainThread);
  mainThread = nullptr;
  endSignal.store(0);
  endNotedNs.store(0);
  detail::attention.store(0);
  installed = false;
}

int pendingEnd() { return endSignal.load(); }

std::int64_t endNotedAtNs() { return endNotedNs.load(); }

// Nothing to suspend: the console has no job control.
void setSuspender(Suspender*) {}
void clearSuspender(Suspender*) {}

void setLastResort(void (*restore)()) { lastResortCall.store(restore); }

void throwIfPending() {
  const int s = endSignal.load();
  if (s != 0) throw console::SignalEnd{s};
}

bool takeResize() {
  detail::attention.store(0);
  // An ending signal keeps the attention up until the run has ended.
  if (endSignal.load() != 0) detail::attention.store(1);
  return false;
}

int wakeFd() { return -1; }

void drainWake() {}

void stopUntilContinued() {}

void dieBy(int) {
  // The status Windows gives a console program that CTRL+C ends.
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace displays::signals
