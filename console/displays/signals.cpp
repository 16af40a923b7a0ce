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
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
bool installed = false;

struct Saved {
  int signal;
  struct sigaction action;
};
Saved saved[5];  // the ending signals and SIGWINCH
int savedCount = 0;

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
  detail::attention.store(0);
  installed = false;
}

int pendingEnd() { return endSignal.load(); }

void throwIfPending() {
  const int s = endSignal.load();
  if (s != 0) throw SignalEnd{s};
}

bool takeResize() {
  detail::attention.store(0);
  const bool r = resized.exchange(0) != 0;
  // An ending signal keeps the attention up until the run has ended.
  if (endSignal.load() != 0) detail::attention.store(1);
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
