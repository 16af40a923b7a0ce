// SPDX-License-Identifier: MIT
// What Linux's /proc tells the end-to-end tests of a running program:
// its memory, its state, where its descriptors lead and where it sleeps.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace testing_support {

// A file of /proc/PID ("maps", "status", "wchan"), whole; "" when the
// process has gone.
inline std::string procFile(pid_t pid, const char* name) {
  std::string out;
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// A field of /proc/PID/status given in kB ("VmHWM:"), or -1.
inline long statusKiB(pid_t pid, const char* field) {
  const std::string status = procFile(pid, "status");
  const std::size_t at = status.find(field);
  if (at == std::string::npos) return -1;
  long kib = -1;
  std::sscanf(status.c_str() + at + std::strlen(field), " %ld kB", &kib);
  return kib;
}

// The peak resident memory of the process since it started its program
// (its own, not what a forked child shares with its parent before it
// starts the program), in KiB, or -1.
inline long peakMemoryKiB(pid_t pid) { return statusKiB(pid, "VmHWM:"); }

// The process's state letter ('R', 'S', 'T' stopped, ...).
inline char processState(pid_t pid) {
  const std::string stat = procFile(pid, "stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Where one of the process's descriptors leads ("/dev/null", "pipe:[…]").
inline std::string descriptorTarget(pid_t pid, int fd) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char buffer[256];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "(closed)";
}

// Whether the process sleeps in a write now (the kernel's wait channel).
inline bool sleepsInWrite(pid_t pid) {
  const std::string where = procFile(pid, "wchan");
  return where.find("write") != std::string::npos || where == "wait_woken";
}

// Waits until the process sleeps in a write.
inline bool waitBlockedInWrite(pid_t pid, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (sleepsInWrite(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace testing_support
