// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>

#include "console/display.h"
#include "displays/signals.h"

namespace displays::signals {

namespace detail {
std::atomic<int> attention{0};
}  // namespace detail

namespace {

// Lock-free atomics are safe to touch in a handler; ordinary variables are
// not.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<void (*)()>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// After an ending signal, the timer interrupts blocking calls this often.
constexpr long kInterruptEveryNs = 10'000'000;
// A run that has not ended this long after an ending signal is ended from
// the timer's handler: far more than a hand-back takes (its writes give up
// after 50 ms), well within the second that an end may take.
constexpr std::int64_t kEndAtTheLatestNs = 500'000'000;

std::atomic<int> endSignal{0};
std::atomic<std::int64_t> endNotedNs{0};  // CLOCK_MONOTONIC, when endSignal was set
std::atomic<int> resized{0};
std::atomic<int> suspendNoted{0};
std::atomic<int> continueNoted{0};
// Every SIGCONT counts; the count when the last suspend was noted tells
// whether a continue came after it.
std::atomic<int> continues{0};
std::atomic<int> continuesAtSuspend{0};
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
bool installed = false;

// The timer that keeps interrupting blocking calls once an ending signal
// is noted (its SIGALRM only interrupts). Made before any handler that
// arms it is installed.
timer_t interruptTimer{};
bool interruptTimerMade = false;

struct Saved {
  int signal;
  struct sigaction action;
};
Saved saved[6];  // the ending signals, SIGWINCH and SIGALRM
int savedCount = 0;

Suspender* suspender = nullptr;
struct sigaction savedStop;      // SIGTSTP's disposition before setSuspender()
struct sigaction savedContinue;  // SIGCONT's
bool acting = false;             // a suspender's call is under way

std::atomic<void (*)()> lastResort{nullptr};

// Dies by the ending signal noted first, after the last resort: from a
// handler, with async-signal-safe calls only.
[[noreturn]] void endNow() {
  if (void (*restore)() = lastResort.exchange(nullptr)) restore();
  dieBy(endSignal.load());
}

void wake() {
  const int fd = wakeWrite.load(std::memory_order_relaxed);
  if (fd < 0) return;
  const char byte = 0;
  // A full pipe already wakes the reader; nothing to do about a failure.
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

std::int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  // The first one counts: it is the one the process dies by.
  int none = 0;
  if (endSignal.compare_exchange_strong(none, signal)) {
    endNotedNs.store(monotonicNs());
    if (interruptTimerMade) {
      // timer_settime is async-signal-safe.
      itimerspec every{};
      every.it_value.tv_nsec = kInterruptEveryNs;
      every.it_interval.tv_nsec = kInterruptEveryNs;
      timer_settime(interruptTimer, 0, &every, nullptr);
    }
  } else {
    // A second one: the one who sends it will not wait.
    endNow();
  }
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

// There to interrupt a blocking call (no SA_RESTART), and to end a run
// that is slow to end by itself.
extern "C" void onInterruptTimer(int) {
  const std::int64_t noted = endNotedNs.load();
  if (noted != 0 && monotonicNs() - noted > kEndAtTheLatestNs) endNow();
}

extern "C" void onResize(int) {
  const int savedErrno = errno;
  resized.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

// SIGTSTP and SIGCONT block each other while their handlers run, so the
// count and the notes change together.
extern "C" void onSuspend(int) {
  const int savedErrno = errno;
  continuesAtSuspend.store(continues.load());
  suspendNoted.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  continues.fetch_add(1);
  // A suspend not yet acted on is cancelled: the process was asked to go
  // on before it stopped (what the continue asks of the display, a
  // repaint, is harmless).
  suspendNoted.store(0);
  continueNoted.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

bool somethingToActOn() {
  return endSignal.load() != 0 || suspendNoted.load() != 0 || continueNoted.load() != 0;
}

bool ignoredNow(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// `keepIgnored`: a signal found ignored is left so.
void setHandler(int signal, void (*handler)(int), bool keepIgnored) {
  if (keepIgnored && ignoredNow(signal)) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read must come back with EINTR so that its
  // caller looks at the note.
  action.sa_flags = 0;
  Saved& s = saved[savedCount];
  if (sigaction(signal, &action, &s.action) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
  s.signal = signal;
  ++savedCount;
}

}  // namespace

void install() {
  if (installed) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  wakeRead = fds[0];
  wakeWrite.store(fds[1]);
  installed = true;
  try {
    setHandler(SIGALRM, onInterruptTimer, false);
    // Aimed at this thread, the one that writes: a signal for the whole
    // process may go to any thread (SDL's, a test's).
#if defined(__GLIBC__)
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which glibc 2.36 does not name
    event.sigev_signo = SIGALRM;
    interruptTimerMade = timer_create(CLOCK_MONOTONIC, &event, &interruptTimer) == 0;
#else
    // Elsewhere (the browser build's tools under node) no write blocks for
    // long: no timer to interrupt one.
    interruptTimerMade = false;
#endif
    for (int s : kEndingSignals) setHandler(s, onEndingSignal, true);
    setHandler(SIGWINCH, onResize, false);
  } catch (...) {
    uninstall();
    throw;
  }
}

void uninstall() {
  if (suspender) clearSuspender(suspender);
  if (interruptTimerMade) {
    timer_delete(interruptTimer);
    interruptTimerMade = false;
  }
  while (savedCount > 0) {
    --savedCount;
    sigaction(saved[savedCount].signal, &saved[savedCount].action, nullptr);
  }
  const int w = wakeWrite.exchange(-1);
  if (w >= 0) ::close(w);
  if (wakeRead >= 0) ::close(wakeRead);
  wakeRead = -1;
  endSignal.store(0);
  endNotedNs.store(0);
  resized.store(0);
  suspendNoted.store(0);
  continueNoted.store(0);
  detail::attention.store(0);
  installed = false;
}

int pendingEnd() { return endSignal.load(); }

std::int64_t endNotedAtNs() { return endNotedNs.load(); }

void setSuspender(Suspender* s) {
  if (!installed) return;
  if (s == nullptr) {
    if (suspender) clearSuspender(suspender);
    return;
  }
  if (suspender == nullptr) {
    struct sigaction action {};
    action.sa_flags = 0;  // no SA_RESTART, as for the others
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGCONT);
    action.sa_handler = onSuspend;
    // A SIGTSTP ignored from the start stays ignored (the old disposition
    // is saved all the same, and put back as it was).
    sigaction(SIGTSTP, nullptr, &savedStop);
    if (savedStop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &action, nullptr);
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_handler = onContinue;
    sigaction(SIGCONT, &action, &savedContinue);
  }
  // A continue noted before now (the process was stopped before it held
  // a terminal) asks nothing of this one.
  continueNoted.store(0);
  suspender = s;
}

void clearSuspender(Suspender* s) {
  if (suspender == nullptr || suspender != s) return;
  suspender = nullptr;
  // The suspend came while the terminal was being handed back: it is
  // handed back now, so the process can stop as asked (while SIGCONT is
  // still counted, so that a continue that came first cancels it).
  if (suspendNoted.exchange(0) != 0) stopUntilContinued();
  sigaction(SIGTSTP, &savedStop, nullptr);
  sigaction(SIGCONT, &savedContinue, nullptr);
  continueNoted.store(0);
}

void throwIfPending() {
  if (suspender != nullptr && !acting) {
    acting = true;
    try {
      // A suspend includes its own continue: a continue noted while
      // stopped asks for nothing more.
      if (suspendNoted.exchange(0) != 0) {
        suspender->suspendHere();
        continueNoted.store(0);
      }
      if (continueNoted.exchange(0) != 0) suspender->continued();
    } catch (...) {
      acting = false;
      throw;
    }
    acting = false;
  }
  const int s = endSignal.load();
  if (s != 0) throw console::SignalEnd{s};
}

bool takeResize() {
  detail::attention.store(0);
  const bool r = resized.exchange(0) != 0;
  // An ending signal keeps the attention up until the run has ended; a
  // suspend or continue until it is acted on.
  if (somethingToActOn()) detail::attention.store(1);
  return r;
}

void setLastResort(void (*restore)()) { lastResort.store(restore); }

int wakeFd() { return wakeRead; }

void drainWake() {
  if (wakeRead < 0) return;
  char buffer[64];
  while (::read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}

void stopUntilContinued() {
  // The stop is a SIGTSTP with its default action, made pending while it
  // is blocked, before the continues are counted: a SIGCONT from then on
  // discards it (the kernel drops pending stops on every continue), and
  // one that came since the suspend was noted shows in the count. A
  // SIGSTOP could not wait like that: sent after a continue that came just
  // before it, it would leave the process stopped for good. (In a process
  // group without a shell to continue it, an orphaned one, the kernel
  // drops the stop as it drops every SIGTSTP there.)
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &defaultAction, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &stop, &before);
  raise(SIGTSTP);
  if (continues.load() != continuesAtSuspend.load()) {
    // Continued before the stop: setting a pending signal to be ignored
    // discards it.
    struct sigaction ignore = defaultAction;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTSTP, &ignore, nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
}

void dieBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // A signal whose default is to go on (none of ours): end as it would
  // have been reported by a shell.
  _exit(128 + signal);
}

}  // namespace displays::signals
