// SPDX-License-Identifier: MIT
// A real program run as a job of its own on a pseudo-terminal, as a shell
// runs it: for the tests of the ways out of a run and of the hostile
// conditions, which need job control (a suspend from the terminal or from
// outside, "fg", a start in the background).
//
// A forked child acts as the shell (the session leader, which owns the
// terminal) and starts the program in its own process group as the
// foreground job, because a session leader's SIGTSTP is discarded. The
// child only moves the foreground back and forth as a shell does; it never
// touches the terminal's modes, so whatever the program leaves is what the
// test sees. The terminal and its screen are pseudo_terminal.h's; the
// program's environment is made as program_process.h makes it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program_process.h"
#include "pseudo_terminal.h"

namespace testing_support {

// What the job's shell reports.
struct Event {
  char kind = 0;  // 'p' started (value: pid), 's' stopped (signal), 'x' ended (wait status),
                  // 'c' the terminal not made the session's (errno)
  int value = 0;
};

// The program's standard descriptors in a JobSetup.
inline constexpr int kTerminal = -2;  // the job's terminal
inline constexpr int kClosed = -1;    // closed when the program starts

// How a job is started, beyond the plain case (the terminal as standard
// input, output and error, 25 x 80, a terminal with an alternate screen).
struct JobSetup {
  // The program's standard input, output and error: kTerminal, kClosed, or
  // a descriptor of the test's.
  int input = kTerminal;
  int output = kTerminal;
  int error = kTerminal;
  std::vector<std::string> args;  // the program's arguments ("--display=window")
  // Added to the environment ("DISPLAY=:87"); DISPLAY and
  // WAYLAND_DISPLAY are unset and TERM is xterm-256color unless given here
  // (or TERM unset).
  std::vector<std::string> env;
  std::vector<std::string> unset;  // taken from it ("XDG_RUNTIME_DIR")
  std::vector<int> ignored;        // signals ignored when the program starts
  long fileSizeLimit = -1;         // bytes, RLIMIT_FSIZE of the program; -1: none
  // On a stop the shell takes the terminal back and waits for "fg", as a
  // shell does; otherwise it only reports the stop.
  bool shellTakesTerminalBack = true;
  // Started in a process group of its own that the terminal does not have
  // in its foreground (as `timeout` or `&` start a program).
  bool background = false;
  bool alternateScreen = true;  // the terminal has one (GNU screen's default has not)
  int rows = 25;
  int columns = 80;
  // The terminal's text area in pixels, as the pixel fields of its size
  // say; 0: none.
  int pixelWidth = 0;
  int pixelHeight = 0;
};

// What the job's shell needs of a JobSetup, as plain data: the shell runs
// in a child of a process with threads, where only async-signal-safe
// calls are allowed.
struct ShellPlan {
  int stdio[3] = {kTerminal, kTerminal, kTerminal};  // kTerminal, kClosed, or 0 for 6 + i
  int ignored[8] = {};
  int ignoredCount = 0;
  bool takeTerminalBack = true;
  bool background = false;
  long fileSizeLimit = -1;
};

// Descriptors and forks of concurrent runs are made one at a time, so that
// no child inherits another run's terminal between its creation and the
// moment it is marked close-on-exec.
inline std::mutex forkMutex;

// The program, in the job shell's child: its own process group in the
// foreground (unless in the background), the signals as a program gets
// them from a shell, the plan's standard descriptors. The started pipe's
// write end closes on exec; its read end, `startedRead`, is the shell's.
[[noreturn]] inline void jobProgram(const char* path, char* const* argv, char* const* envp,
                                    const ShellPlan& plan, int startedRead) {
  setpgid(0, 0);
  if (!plan.background) tcsetpgrp(3, getpid());  // SIGTTOU is still ignored here
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    sigaction(s, &dfl, nullptr);
  }
  for (int i = 0; i < plan.ignoredCount; ++i) {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(plan.ignored[i], &ignored, nullptr);
  }
  // No core files from the crash runs.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (plan.fileSizeLimit >= 0) {
    const rlimit size{static_cast<rlim_t>(plan.fileSizeLimit),
                      static_cast<rlim_t>(plan.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &size);
  }
  for (int i = 0; i < 3; ++i) {
    if (plan.stdio[i] == kTerminal) dup2(3, i);
    if (plan.stdio[i] == 0) dup2(6 + i, i);
  }
  for (int i = 0; i < 3; ++i) {
    if (plan.stdio[i] == kClosed) close(i);
  }
  for (int fd = 3; fd <= 8; ++fd) close(fd);
  close(startedRead);
  execve(path, argv, envp);
  _exit(127);
}

// The job's shell, in the forked child: only async-signal-safe calls, as
// the test process has threads. Descriptors 3, 4 and 5 are the terminal,
// the event pipe and the command pipe; 6, 7 and 8 the test's descriptors
// for the program's standard input, output and error, where the plan has
// them.
[[noreturn]] inline void jobShell(const char* path, char* const* argv, char* const* envp,
                                  const ShellPlan& plan) {
  // A new session, with the terminal its own. setsid() fails where a
  // process group that outlived its leader holds this process's number (a
  // number used again among the many processes of a suite): the test then
  // starts another shell.
  const bool session = setsid() >= 0;
  if (!session || ioctl(3, TIOCSCTTY, 0) != 0) {
    // Why, on the event pipe, for the test's message.
    Event e;
    e.kind = session ? 'c' : 'n';
    e.value = errno;
    [[maybe_unused]] const ssize_t n = write(4, &e, sizeof e);
    _exit(120);
  }
  // As a shell: job-control signals ignored, and a hang-up survived so
  // that the end can still be reported.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    sigaction(s, &ignore, nullptr);
  }
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) _exit(121);
  const pid_t program = fork();
  if (program < 0) _exit(122);
  if (program == 0) jobProgram(path, argv, envp, plan, started[0]);
  close(started[1]);
  for (int fd = 6; fd <= 8; ++fd) close(fd);
  setpgid(program, program);
  if (!plan.background) tcsetpgrp(3, program);
  // Reported once the program runs (the pipe closes on exec), so that no
  // signal reaches the child before its dispositions are the program's.
  char byte;
  while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  auto report = [](char kind, int value) {
    Event e;
    e.kind = kind;
    e.value = value;
    [[maybe_unused]] const ssize_t n = write(4, &e, sizeof e);
  };
  report('p', program);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(program, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      _exit(123);
    }
    if (WIFSTOPPED(status) && !plan.takeTerminalBack) {
      report('s', WSTOPSIG(status));
      continue;
    }
    if (WIFSTOPPED(status)) {
      // The terminal back to the shell, as a shell does; then wait for
      // the test to say "fg".
      tcsetpgrp(3, getpgrp());
      report('s', WSTOPSIG(status));
      char command = 0;
      if (read(5, &command, 1) != 1) _exit(124);
      tcsetpgrp(3, program);
      kill(-program, SIGCONT);
      continue;
    }
    report('x', status);
    _exit(0);
  }
}

// One run of the program as a job on a pseudo-terminal (25 x 80 unless the
// setup says otherwise), its output read through a terminal emulator.
class JobRun {
 public:
  using Clock = std::chrono::steady_clock;

  explicit JobRun(const char* path, const JobSetup& setup = {}) {
    // The environment for the program: the terminal display, whatever
    // graphical display the machine has.
    std::map<std::string, std::optional<std::string>> given;
    for (const std::string& e : setup.env) {
      const std::size_t equals = e.find('=');
      given[e.substr(0, equals)] = e.substr(equals + 1);
    }
    for (const std::string& name : setup.unset) given[name] = std::nullopt;
    env_ = programEnvironment(given);
    for (std::string& s : env_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
    args_.push_back(path);
    for (const std::string& a : setup.args) args_.push_back(a);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);

    ShellPlan plan;
    const int stdio[3] = {setup.input, setup.output, setup.error};
    for (int i = 0; i < 3; ++i) plan.stdio[i] = stdio[i] >= 0 ? 0 : stdio[i];
    for (int s : setup.ignored) plan.ignored[plan.ignoredCount++] = s;
    plan.takeTerminalBack = setup.shellTakesTerminalBack;
    plan.background = setup.background;
    plan.fileSizeLimit = setup.fileSizeLimit;

    PseudoTerminal::Options terminal;
    terminal.rows = setup.rows;
    terminal.columns = setup.columns;
    terminal.pixelWidth = setup.pixelWidth;
    terminal.pixelHeight = setup.pixelHeight;
    terminal.alternateScreen = setup.alternateScreen;
    terminal_ = std::make_unique<PseudoTerminal>(terminal);

    std::lock_guard<std::mutex> lock(forkMutex);
    Event started;
    for (int attempt = 1;; ++attempt) {
      started = startShell(path, stdio, plan);
      if ((started.kind != 'n' && started.kind != 'c') || attempt == 3) break;
      // No session of its own (see jobShell): another shell, another
      // process number.
      waitpid(shell_, nullptr, 0);
      shell_ = -1;
      close(events_);
      close(commands_);
      events_ = commands_ = -1;
    }
    if (started.kind != 'p') {
      // The shell's own exit status tells which of its steps failed.
      int status = 0;
      const bool gone = waitpid(shell_, &status, WNOHANG) == shell_;
      if (gone) shell_ = -1;
      const std::string why =
          started.kind == 'c' ? std::string("; the terminal could not be made the session's: ") +
                                    std::strerror(started.value)
          : started.kind == 'n'
              ? std::string("; no session of its own: ") + std::strerror(started.value)
              : std::string();
      throw std::runtime_error(
          "the program did not start (event '" + std::string(1, started.kind ? started.kind : '-') +
          "'" + why + "; the job's shell " +
          (gone ? (WIFEXITED(status) ? "exited " + std::to_string(WEXITSTATUS(status))
                                     : "was killed by " + std::to_string(WTERMSIG(status)))
                : std::string("still runs")) +
          ")");
    }
    program_ = started.value;
  }

 private:
  // Forks the job's shell on the terminal (forkMutex held): its first
  // event, 'p' with the program's process number once it runs.
  Event startShell(const char* path, const int (&stdio)[3], const ShellPlan& plan) {
    int events[2];
    int commands[2];
    if (pipe2(events, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    shell_ = fork();
    if (shell_ == 0) {
      // Only this run's descriptors, at 3 to 8.
      const int t = fcntl(terminal_->slave(), F_DUPFD, 10);
      const int ev = fcntl(events[1], F_DUPFD, 10);
      const int co = fcntl(commands[0], F_DUPFD, 10);
      int given[3] = {-1, -1, -1};
      for (int i = 0; i < 3; ++i) {
        if (stdio[i] >= 0) given[i] = fcntl(stdio[i], F_DUPFD, 10);
      }
      dup2(t, 3);
      dup2(ev, 4);
      dup2(co, 5);
      for (int i = 0; i < 3; ++i) {
        if (given[i] >= 0) dup2(given[i], 6 + i);
      }
      close_range(9, ~0U, 0);
      jobShell(path, argv_.data(), envp_.data(), plan);
    }
    close(events[1]);
    close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
    if (shell_ < 0) throw std::runtime_error("fork");
    return nextEvent(10'000);
  }

 public:
  ~JobRun() {
    if (!ended_ && program_ > 0) {
      kill(-program_, SIGKILL);
      kill(-program_, SIGCONT);
    }
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    terminal_.reset();
    close(events_);
    close(commands_);
  }
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  termios mode() const { return terminal_->mode(); }
  const termios& modeBefore() const { return terminal_->modeBefore(); }

  void type(std::string_view bytes) { terminal_->type(bytes); }
  // What was typed at the terminal and never read; after the end, what
  // the shell reads as typed text.
  int unreadInput() const { return terminal_->unreadInput(); }
  // Types all of `bytes`, however long: the terminal takes them as the
  // program reads them. False when they were not all taken within `ms`.
  bool typeAll(std::string_view bytes, int ms) { return terminal_->typeAll(bytes, ms); }
  void sendSignal(int signal) { ::kill(program_, signal); }
  pid_t pid() const { return program_; }
  // The terminal is resized (the program gets SIGWINCH), with the pixel
  // fields given or none.
  void resize(int rows, int columns, int pixelWidth = 0, int pixelHeight = 0) {
    terminal_->resize(rows, columns, pixelWidth, pixelHeight);
  }
  // The terminal's reader stalls: nothing is read from the terminal until
  // it is let go again, so the program's writes fill its buffers and block.
  void stallReading(bool stalled) { terminal_->stallReading(stalled); }
  // The shell's "fg".
  void resume() {
    const char c = 'c';
    [[maybe_unused]] const ssize_t n = ::write(commands_, &c, 1);
  }
  // The terminal hangs up: the test's side is closed.
  void closeMaster() { terminal_->closeMaster(); }

  // The next report of the job's shell, or kind 0 after `ms`.
  Event nextEvent(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left < 0) return {};
      pollfd p{events_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return {};
      Event e;
      if (read(events_, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return {};
      if (e.kind == 'x') {
        ended_ = true;
        endedAt_ = Clock::now();
        status_ = e.value;
      }
      return e;
    }
  }
  // The wait status, or -1 when the program did not end in time.
  int waitForEnd(int ms = 10'000) {
    while (!ended_) {
      const Event e = nextEvent(ms);
      if (e.kind == 0) return -1;
      if (e.kind == 's') {
        ADD_FAILURE() << "stopped by signal " << e.value << " while an end was awaited";
        resume();
      }
    }
    settleOutput();
    return status_;
  }
  bool ended() const { return ended_; }
  // When the shell saw the program end.
  Clock::time_point endedAt() const { return endedAt_; }
  // Waits until no output has come for a while (the last bytes are in),
  // or half a second while the loop keeps drawing.
  void settleOutput() { terminal_->settle(500); }

  std::string screenText() { return terminal_->screenText(); }
  // Waits for `needle` in the output after `from`.
  bool waitForOutput(std::string_view needle, std::size_t from, int ms = 5'000) {
    return terminal_->waitForOutput(needle, from, ms);
  }
  bool waitForScreen(std::string_view text, int ms = 10'000) {
    return terminal_->waitForScreen(text, ms, [this] { return ended_; });
  }
  std::string output() { return terminal_->output(); }
  // A cell of the emulator's screen, counted from 1.
  VTermScreenCell cell(int row, int column) { return terminal_->cell(row, column); }
  int rows() const { return terminal_->rows(); }
  int columns() const { return terminal_->columns(); }

 private:
  std::vector<std::string> env_;
  std::vector<char*> envp_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<PseudoTerminal> terminal_;
  int events_ = -1;
  int commands_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  int status_ = -1;
  Clock::time_point endedAt_{};
};

inline std::string describe(int status) {
  if (status == -1) return "no end in time";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace testing_support
