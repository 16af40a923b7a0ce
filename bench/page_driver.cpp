// SPDX-License-Identifier: MIT
// The page in headless Chromium (page_driver.h).
#include "bench/page_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/measure.h"

extern char** environ;

namespace bench {

PageDriver::PageDriver(const std::string& site) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("NODE_PATH=")) env.emplace_back(*e);
  }
  env.push_back("NODE_PATH=" + site + "/node/node_modules");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string node = "node", script = PAGE_RATE_SCRIPT, folder = site;
  char* argv[] = {node.data(), script.data(), folder.data(), nullptr};
  if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  toPage_ = in[1];
  fromPage_ = out[0];
}

PageDriver::~PageDriver() {
  if (toPage_ >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(toPage_, "quit\n", 5);
    ::close(toPage_);
  }
  if (pid_ > 0) {
    // A page that does not end by itself within a few seconds is ended.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (fromPage_ >= 0) ::close(fromPage_);
}

std::string PageDriver::line(double seconds) {
  const SteadyClock::time_point start = SteadyClock::now();
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string l = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return l;
    }
    const int left = static_cast<int>((seconds - secondsSince(start)) * 1000);
    pollfd p{fromPage_, POLLIN, 0};
    if (pid_ <= 0 || left <= 0 || ::poll(&p, 1, left) != 1) return "";
    char chunk[512];
    const ssize_t n = ::read(fromPage_, chunk, sizeof chunk);
    if (n <= 0) return "";
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

double PageDriver::measure(double seconds, std::string& why) {
  const std::string command = "measure " + std::to_string(seconds) + "\n";
  if (::write(toPage_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
    why = "the page's driver ended";
    return std::nan("");
  }
  const std::string answer = line(seconds + 30);
  if (!answer.starts_with("passes_per_second ")) {
    why = answer.empty() ? "no answer from the page" : answer;
    return std::nan("");
  }
  return std::atof(answer.c_str() + 18);
}

}  // namespace bench
