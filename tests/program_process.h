// One run of a real program for the end-to-end tests: its arguments and
// environment, standard input and output each a pipe or a pseudo-terminal
// of 25 x 80, standard error a pipe of its own, everything it writes
// collected by a thread.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ProgramProcess {
 public:
  struct Setup {
    std::string path;
    std::vector<std::string> args;
    // Set (a value) or unset (nullopt) in the child; DISPLAY and
    // WAYLAND_DISPLAY are unset unless given here.
    std::map<std::string, std::optional<std::string>> env;
    bool terminalInput = false;   // stdin the pseudo-terminal, else a pipe
    bool terminalOutput = false;  // stdout the pseudo-terminal, else a pipe
    std::string cwd;              // empty: the test's own
    std::string inputFile;        // stdin opened from this file instead (as /dev/null)
    std::string outputFile;       // stdout opened onto this file instead
  };

  explicit ProgramProcess(const Setup& setup) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (setup.terminalInput || setup.terminalOutput) ioctl(slave_, TIOCSCTTY, 0);
      dup2(setup.terminalInput ? slave_ : in[0], STDIN_FILENO);
      dup2(setup.terminalOutput ? slave_ : out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (!setup.inputFile.empty()) dup2(::open(setup.inputFile.c_str(), O_RDONLY), STDIN_FILENO);
      if (!setup.outputFile.empty())
        dup2(::open(setup.outputFile.c_str(), O_WRONLY), STDOUT_FILENO);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("TERM", "xterm-256color", 1);
      for (const auto& [name, value] : setup.env) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
      if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(setup.path.c_str()));
      for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(setup.path.c_str(), argv.data());
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = setup.terminalInput ? -1 : in[1];
    if (setup.terminalInput) ::close(in[1]);
    outPipe_ = out[0];
    errPipe_ = err[0];
    reader_ = std::thread([this] { readLoop(); });
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    for (int fd : {master_, slave_, input_, outPipe_, errPipe_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Types at the terminal (terminalInput) or writes to the input pipe.
  void send(std::string_view bytes) {
    const int fd = input_ >= 0 ? input_ : master_;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write");
    }
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // What came out: standard output (its pipe, or the terminal) and error.
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::string errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

  // Waits up to `seconds` for `needle` in the output.
  bool waitForOutput(std::string_view needle, double seconds = 5) {
    return waitUntil(seconds, [&] { return output().find(needle) != std::string::npos; });
  }
  template <typename Condition>
  static bool waitUntil(double seconds, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
  }

  // The exit status (128 + N for signal N), or -1 when it has not ended
  // within `seconds` (it is then killed).
  int wait(double seconds = 10) {
    int status = 0;
    const bool ended = waitUntil(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    exited_ = true;
    // Let the reader take what is left in the pipes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The process's memory map (/proc/PID/maps): which files it has loaded.
  std::string maps() const {
    std::string out;
    const std::string path = "/proc/" + std::to_string(pid_) + "/maps";
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
      std::fclose(f);
    }
    return out;
  }

 private:
  void readLoop() {
    char buffer[65536];
    // A pipe whose writer has gone is left out (poll ignores -1).
    pollfd p[3] = {{master_, POLLIN, 0}, {outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    while (!stop_.load()) {
      if (poll(p, 3, 10) <= 0) continue;
      for (int i = 0; i < 3; ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          if (i > 0) p[i].fd = -1;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        (i == 2 ? errors_ : output_).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int master_ = -1;
  int slave_ = -1;
  int input_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
  std::string errors_;
};

}  // namespace testing_support
