// SPDX-License-Identifier: MIT
// An X server of the test's own (Xvfb) for the window's end-to-end tests,
// and the X tools a test drives it with (xdotool, xkill, xwininfo): the
// desktop a user would have, and another client acting on the window.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_process.h"

namespace testing_support {

class XServer {
 public:
  // A screen of `width` x `height`; display() is empty when no Xvfb is
  // installed or it did not start.
  explicit XServer(int width = 1280, int height = 1024) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devnull = ::open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      // -noreset: as a desktop, whose session stays connected, the server
      // does not reset itself each time its last client (a program run by
      // the test) leaves, refusing the next one for a moment.
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number and a line end once it accepts
    // clients; a read may bring part of it.
    std::string number;
    for (int waited = 0; waited < 10000 && number.find('\n') == std::string::npos;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) != 1) {
        waited += 100;
        continue;
      }
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // Xvfb ended without a display
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const std::size_t end = number.find('\n');
    if (end != std::string::npos && end > 0 && number.find_first_not_of("0123456789") == end) {
      number_ = number.substr(0, end);
      display_ = ":" + number_;
    }
  }
  ~XServer() { stop(SIGTERM); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // empty: none
  // The server's socket, as a client finds it.
  std::string socketPath() const { return "/tmp/.X11-unix/X" + number_; }

  // Ends the server by `signal` (SIGKILL: it goes away without a word to
  // its clients) and waits for it.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // A killed server leaves its socket and lock behind.
    if (signal == SIGKILL && !number_.empty()) {
      unlink(socketPath().c_str());
      unlink(("/tmp/.X" + number_ + "-lock").c_str());
    }
  }

  // Stops the server (SIGSTOP: it reads and answers nothing, as a server
  // across a stalled network) or lets it go on again (SIGCONT).
  void suspend(bool stopped) const {
    if (pid_ > 0) kill(pid_, stopped ? SIGSTOP : SIGCONT);
  }

  // Runs an X tool on this server; its exit status and what it printed.
  struct ToolRun {
    int status = -1;
    std::string output;
  };
  ToolRun tool(const std::string& path, std::vector<std::string> args) const {
    ProgramProcess::Setup s;
    s.path = path;
    s.args = std::move(args);
    s.env["DISPLAY"] = display_;
    ProgramProcess p(s);
    ToolRun r;
    r.status = p.wait(10);
    r.output = p.output() + p.errors();
    return r;
  }
  // The ids of the windows whose name is `name`, waiting up to `seconds`
  // for one to show.
  std::vector<std::string> windowsNamed(const std::string& name, double seconds = 10) const {
    std::vector<std::string> ids;
    ProgramProcess::waitUntil(seconds, [&] {
      const ToolRun r = tool("/usr/bin/xdotool", {"search", "--name", "^" + name + "$"});
      ids.clear();
      for (std::size_t at = 0; at < r.output.size();) {
        const std::size_t end = r.output.find('\n', at);
        const std::string line = r.output.substr(at, end - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          ids.push_back(line);
        }
        if (end == std::string::npos) break;
        at = end + 1;
      }
      if (ids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return !ids.empty();
    });
    return ids;
  }

 private:
  pid_t pid_ = -1;
  std::string number_;
  std::string display_;
};

}  // namespace testing_support
