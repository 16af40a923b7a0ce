// SPDX-License-Identifier: MIT
// The signals that end a run or change the terminal, noted for the loop.
//
// The handlers only note the signal and wake a waiting reader through a
// pipe; the display or keyboard that sees the note acts on it (throws
// SignalEnd, repaints after a resize). Nothing else runs inside a handler.
//
// The ending signals are SIGTERM, SIGHUP, SIGQUIT and SIGINT; SIGWINCH is
// noted as a resize. While a display holds a terminal (see Suspender),
// SIGTSTP is noted as a suspend and SIGCONT as a continue. A system call
// that a noted signal interrupts fails with EINTR (the handlers do not
// restart calls), so a blocking read returns and its caller can look at
// the note.
//
// A signal that was ignored when the program started (nohup, a shell's
// `trap '' INT`, a background job without job control) stays ignored:
// whoever started the program asked for that.
//
// Once an ending signal is noted, a timer interrupts every blocking call
// every few milliseconds until the process ends, so that a write into an
// output nobody reads (a full pipe, a stalled terminal) cannot hold the
// end up, even one that began just after the note.
//
// An ending signal ends the run within a second, whatever it is doing:
// when the run has not ended half a second after the note (busy where
// nothing looks at it, or waiting on something that retries every
// interrupted call, as a stopped X server's connection), and at once on
// a second ending signal, the process dies by the first one straight from
// the handler, after the last resort (the terminal's emergency restore,
// see setLastResort()).
#pragma once

#include <atomic>
#include <cstdint>

namespace displays::signals {

// What a display that holds a terminal does when it is suspended from
// outside (kill -TSTP) and continued.
class Suspender {
 public:
  virtual ~Suspender() = default;
  // Hand the terminal back, stop the process, take the terminal over again
  // once continued, and repaint everything.
  virtual void suspendHere() = 0;
  // The process was stopped and continued without being told first (an
  // outside SIGSTOP): take the terminal over again and repaint everything.
  virtual void continued() = 0;
};

namespace detail {
// Set by every handler, cleared by takeResize(): the cheap test of the
// main loop's path.
extern std::atomic<int> attention;
}  // namespace detail

// Installs the handlers and the wake-up pipe; once per process (a second
// call does nothing). Throws std::system_error when it cannot.
void install();
// Puts back the dispositions found by install() and closes the pipe (for
// tests; a program keeps its handlers to the end).
void uninstall();

// Whether any signal was noted since the last takeResize(): one relaxed
// load, for the main loop's every pass.
inline bool attention() { return detail::attention.load(std::memory_order_relaxed) != 0; }

// Makes `suspender` the one that acts on a noted suspend or continue, and
// catches SIGTSTP and SIGCONT for it; nullptr (or the end of the one
// registered) puts their dispositions back, so that without a terminal a
// SIGTSTP stops the process at once. A suspend noted and not yet acted on
// then stops the process, since the terminal is handed back by now. Does
// nothing before install().
void setSuspender(Suspender* suspender);
void clearSuspender(Suspender* suspender);

// The ending signal noted, or 0. It stays noted: every later look finds
// it, so no wait can swallow it.
int pendingEnd();
// When it was noted (CLOCK_MONOTONIC, ns), or 0: the hand-back that
// follows gives up on writes that cannot go through within a short time.
std::int64_t endNotedAtNs();
// Acts on a noted suspend or continue (through the registered suspender),
// then throws SignalEnd when an ending signal was noted. Every wait that
// wakes on wakeFd() calls it, so a suspend is acted on wherever the run
// waits.
void throwIfPending();
// Whether a resize was noted since the last call; clears attention()
// unless something else noted is still to be acted on.
bool takeResize();

// What is done before the process dies by an ending signal from within a
// handler (see above): async-signal-safe calls only, which never block for
// long; nullptr for nothing. The terminal display sets its emergency
// restore while it holds a terminal.
void setLastResort(void (*restore)());

// The read end of the wake-up pipe (readable after any noted signal), or
// -1 before install(); and emptying it.
int wakeFd();
void drainWake();

// The suspender's stop: stops the process until it is continued, unless a
// SIGCONT came after the suspend was noted (`kill -TSTP; kill -CONT`), which
// cancels it. Returns once the process runs again.
void stopUntilContinued();

// Ends the process by `signal` with its default action, as if it had never
// been caught (after the console has been handed back).
[[noreturn]] void dieBy(int signal);

}  // namespace displays::signals
