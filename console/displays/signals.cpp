#include "console/displays/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "console/display.h"

namespace console::signals {

namespace detail {
std::atomic<int> attention{0};
}  // namespace detail

namespace {

// Lock-free atomics are safe to touch in a handler; ordinary variables are
// not.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

std::atomic<int> endSignal{0};
std::atomic<int> resized{0};
std::atomic<int> suspendNoted{0};
std::atomic<int> continueNoted{0};
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
bool installed = false;

struct Saved {
  int signal;
  struct sigaction action;
};
Saved saved[5];  // the ending signals and SIGWINCH
int savedCount = 0;

Suspender* suspender = nullptr;
struct sigaction savedStop;      // SIGTSTP's disposition before setSuspender()
struct sigaction savedContinue;  // SIGCONT's
bool acting = false;             // a suspender's call is under way

void wake() {
  const int fd = wakeWrite.load(std::memory_order_relaxed);
  if (fd < 0) return;
  const char byte = 0;
  // A full pipe already wakes the reader; nothing to do about a failure.
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  // The first one counts: it is the one the process dies by.
  int none = 0;
  endSignal.compare_exchange_strong(none, signal);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

extern "C" void onResize(int) {
  const int savedErrno = errno;
  resized.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

extern "C" void onSuspend(int) {
  const int savedErrno = errno;
  suspendNoted.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  continueNoted.store(1);
  detail::attention.store(1);
  wake();
  errno = savedErrno;
}

bool somethingToActOn() {
  return endSignal.load() != 0 || suspendNoted.load() != 0 || continueNoted.load() != 0;
}

void setHandler(int signal, void (*handler)(int)) {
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
    for (int s : kEndingSignals) setHandler(s, onEndingSignal);
    setHandler(SIGWINCH, onResize);
  } catch (...) {
    uninstall();
    throw;
  }
}

void uninstall() {
  if (suspender) clearSuspender(suspender);
  while (savedCount > 0) {
    --savedCount;
    sigaction(saved[savedCount].signal, &saved[savedCount].action, nullptr);
  }
  const int w = wakeWrite.exchange(-1);
  if (w >= 0) ::close(w);
  if (wakeRead >= 0) ::close(wakeRead);
  wakeRead = -1;
  endSignal.store(0);
  resized.store(0);
  suspendNoted.store(0);
  continueNoted.store(0);
  detail::attention.store(0);
  installed = false;
}

int pendingEnd() { return endSignal.load(); }

void setSuspender(Suspender* s) {
  if (!installed) return;
  if (s == nullptr) {
    if (suspender) clearSuspender(suspender);
    return;
  }
  if (suspender == nullptr) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART, as for the others
    action.sa_handler = onSuspend;
    sigaction(SIGTSTP, &action, &savedStop);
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
  sigaction(SIGTSTP, &savedStop, nullptr);
  sigaction(SIGCONT, &savedContinue, nullptr);
  continueNoted.store(0);
  // The suspend came while the terminal was being handed back: it is
  // handed back now, so the process can stop as asked (with the default
  // action put back, unless someone ignores SIGTSTP).
  if (suspendNoted.exchange(0) != 0) raise(SIGTSTP);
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
  if (s != 0) throw SignalEnd{s};
}

bool takeResize() {
  detail::attention.store(0);
  const bool r = resized.exchange(0) != 0;
  // An ending signal keeps the attention up until the run has ended; a
  // suspend or continue until it is acted on.
  if (somethingToActOn()) detail::attention.store(1);
  return r;
}

int wakeFd() { return wakeRead; }

void drainWake() {
  if (wakeRead < 0) return;
  char buffer[64];
  while (::read(wakeRead, buffer, sizeof buffer) > 0) {
  }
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

}  // namespace console::signals
