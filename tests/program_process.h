// SPDX-License-Identifier: MIT
// One run of a real program for the end-to-end tests and the benchmark:
// its arguments and environment; standard input, output and error each a
// pipe, a file or the pseudo-terminal (pseudo_terminal.h, 25 x 80 by
// default, its screen read through a terminal emulator); everything it
// writes collected by threads that wake whoever waits for it.
//
// The program is started with posix_spawn, not fork: the test process has
// threads, and a forked copy of a large process would count the parent's
// pages in the child's memory until it runs the program. It leads a
// session of its own, with the pseudo-terminal as its controlling terminal
// when it is given any of it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "proc_files.h"
#include "pseudo_terminal.h"

extern char** environ;

namespace testing_support {

// The environment a program under test is started with: the test's own,
// with each variable of `given` set (a value) or unset (nullopt), and every
// variable whose name starts with one of `unsetPrefixes` unset. DISPLAY and
// WAYLAND_DISPLAY are unset and TERM is xterm-256color unless given.
inline std::vector<std::string> programEnvironment(
    const std::map<std::string, std::optional<std::string>>& given,
    const std::vector<std::string>& unsetPrefixes = {}) {
  std::map<std::string, std::optional<std::string>> wanted = {
      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"TERM", "xterm-256color"}};
  for (const auto& [name, value] : given) wanted[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    const std::string name(v.substr(0, v.find('=')));
    if (wanted.count(name) != 0) continue;
    bool unset = false;
    for (const std::string& prefix : unsetPrefixes) unset = unset || name.starts_with(prefix);
    if (!unset) env.emplace_back(v);
  }
  for (const auto& [name, value] : wanted) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

class ProgramProcess {
 public:
  using Clock = std::chrono::steady_clock;

  struct Setup {
    std::string path;
    std::vector<std::string> args;
    // Set (a value) or unset (nullopt) in the program's environment, which
    // is the test's own otherwise. DISPLAY and WAYLAND_DISPLAY are unset
    // and TERM is xterm-256color unless given here.
    std::map<std::string, std::optional<std::string>> env;
    // Every variable whose name starts with one of these is unset too
    // ("SDL_").
    std::vector<std::string> unsetPrefixes;
    bool terminalInput = false;        // stdin the pseudo-terminal, else a pipe
    bool terminalOutput = false;       // stdout the pseudo-terminal, else a pipe
    bool terminalError = false;        // stderr the pseudo-terminal, else a pipe
    std::string cwd;                   // empty: the test's own
    std::string inputFile;             // stdin opened from this file instead (as /dev/null)
    std::string outputFile;            // stdout opened onto this file instead
    std::optional<std::string> input;  // written to the input pipe at the start
    // 3 or more: a pipe whose write end the program has as this
    // descriptor; what comes through it is side().
    int sidePipe = -1;
    int rows = 25;  // the pseudo-terminal's size
    int columns = 80;
    bool screen = true;  // the pseudo-terminal's bytes through an emulator
  };

  explicit ProgramProcess(const Setup& setup) : setup_(setup) {
    PseudoTerminal::Options terminal;
    terminal.rows = setup.rows;
    terminal.columns = setup.columns;
    terminal.screen = setup.screen;
    terminal_ = std::make_unique<PseudoTerminal>(terminal);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, side[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        (setup.sidePipe >= 3 && pipe2(side, O_CLOEXEC) != 0)) {
      throw std::runtime_error("pipe");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const bool onTerminal[3] = {setup.terminalInput, setup.terminalOutput, setup.terminalError};
    const int pipes[3] = {in[0], out[1], err[1]};
    // The terminal is opened by name in the new session, which makes it the
    // controlling terminal; the other standard descriptors on it share that
    // opening.
    const std::string slave = terminal_->slaveName();
    int first = -1;
    for (int fd = 0; fd < 3; ++fd) {
      if (!onTerminal[fd]) {
        posix_spawn_file_actions_adddup2(&actions, pipes[fd], fd);
      } else if (first < 0) {
        posix_spawn_file_actions_addopen(&actions, fd, slave.c_str(), O_RDWR, 0);
        first = fd;
      } else {
        posix_spawn_file_actions_adddup2(&actions, first, fd);
      }
    }
    if (!setup.inputFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, setup.inputFile.c_str(), O_RDONLY,
                                       0);
    }
    if (!setup.outputFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.outputFile.c_str(), O_WRONLY,
                                       0);
    }
    if (side[1] >= 0) posix_spawn_file_actions_adddup2(&actions, side[1], setup.sidePipe);
    if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> env = programEnvironment(setup.env, setup.unsetPrefixes);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(setup.path.c_str()));
    for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    start_ = Clock::now();
    const int spawned =
        posix_spawn(&pid_, setup.path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1], side[1]}) {
      if (fd >= 0) ::close(fd);
    }
    input_ = in[1];
    outPipe_ = out[0];
    errPipe_ = err[0];
    sidePipe_ = side[0];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
    }
    if (setup.terminalInput) closeInput();
    if (setup.input) send(*setup.input);
    for (int fd : {outPipe_, errPipe_, sidePipe_}) openPipes_ += fd >= 0 ? 1 : 0;
    reader_ = std::thread([this] { readLoop(); });
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    for (int fd : {input_, outPipe_, errPipe_, sidePipe_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  PseudoTerminal& terminal() { return *terminal_; }
  const PseudoTerminal& terminal() const { return *terminal_; }
  double secondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  // Types at the terminal (terminalInput) or writes to the input pipe.
  void send(std::string_view bytes) {
    if (input_ < 0) {
      terminal_->type(bytes);
      return;
    }
    if (::write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write");
    }
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void signal(int number) { kill(pid_, number); }

  // What came out: standard output (the terminal's bytes when it is the
  // terminal, else its pipe), standard error's pipe, the side pipe.
  std::string output() const {
    if (setup_.terminalOutput) return terminal_->output();
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::string errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  std::string side() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return side_;
  }

  // Waits up to `seconds` for `needle` in the output after `from`.
  bool waitForOutput(std::string_view needle, double seconds = 5, std::size_t from = 0) {
    const int ms = static_cast<int>(seconds * 1000);
    if (setup_.terminalOutput) return terminal_->waitForOutput(needle, from, ms);
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      return output_.size() > from && output_.find(needle, from) != std::string::npos;
    });
  }
  // Waits up to `seconds` for something on the side pipe that `condition`
  // finds (called with the bytes so far).
  template <typename Condition>
  bool waitForSide(double seconds, Condition condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return condition(side_); });
  }
  template <typename Condition>
  static bool waitUntil(double seconds, Condition condition) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
  }

  // Whether the program has ended (it is left to be reaped by wait()).
  bool ended() const {
    if (exited_) return true;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  // The exit status (128 + N for signal N), or -1 when it has not ended
  // within `seconds` (it is then killed).
  int wait(double seconds = 10) {
    if (exited_) return status_;
    int status = 0;
    const bool ended = waitUntil(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    exited_ = true;
    // Let the readers take what is left: the pipes to their end (unless
    // something the program started holds them), the terminal for a while.
    {
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait_for(lock, std::chrono::seconds(1), [this] { return openPipes_ == 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status_ = !ended ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  // The process's memory map (/proc/PID/maps): which files it has loaded.
  std::string maps() const { return procFile(pid_, "maps"); }
  // Its peak resident memory so far (VmHWM), in KiB, or -1.
  long peakKiB() const { return peakMemoryKiB(pid_); }
  // Its resident memory now (VmRSS), in KiB, or -1.
  long residentKiB() const { return statusKiB(pid_, "VmRSS:"); }

 private:
  void readLoop() {
    char buffer[65536];
    // A pipe whose writer has gone is left out (poll ignores -1).
    pollfd p[3] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}, {sidePipe_, POLLIN, 0}};
    std::string* into[3] = {&output_, &errors_, &side_};

    while (!stop_.load()) {
      if (poll(p, 3, 10) <= 0) continue;
      for (int i = 0; i < 3; ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          p[i].fd = -1;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            --openPipes_;
          }
          arrived_.notify_all();
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          into[i]->append(buffer, static_cast<std::size_t>(n));
        }
        arrived_.notify_all();
      }
    }
  }

  Setup setup_;
  std::unique_ptr<PseudoTerminal> terminal_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  Clock::time_point start_;
  int input_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  int sidePipe_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
  std::string errors_;
  std::string side_;
  int openPipes_ = 0;  // pipes the reader has not seen the end of
};

}  // namespace testing_support
