// SPDX-License-Identifier: MIT
// Writing a display's bytes: all of them into a non-blocking output that is
// full for a while, a reader gone told from a device that fails, and an
// ending signal that leaves a write nobody will ever take.
#include "displays/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "displays/signals.h"

namespace {

using displays::writeAll;
using displays::WriteEnd;
using displays::WriteMode;
using Clock = std::chrono::steady_clock;

TEST(Output, ANonBlockingOutputThatIsFullIsWaitedFor) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK));
  const std::string bytes(1 << 20, 'q');  // sixteen times what the pipe holds
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // starts late
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n == 0) break;
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const displays::WriteResult r = writeAll(fds[1], false, bytes, WriteMode::kFrame);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(WriteEnd::kDone, r.end);
  EXPECT_EQ(bytes.size(), got.size());
}

TEST(Output, AReaderGoneIsToldFromAFailingDevice) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ::close(fds[0]);
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(WriteEnd::kClosed, writeAll(fds[1], false, "x", WriteMode::kFrame).end);
  ::close(fds[1]);

  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const displays::WriteResult r = writeAll(full, false, "x", WriteMode::kFrame);
  EXPECT_EQ(WriteEnd::kFailed, r.end);
  EXPECT_EQ(ENOSPC, r.error);
  ::close(full);
}

// The signal comes from another thread, so it may be taken by either;
// the write must be left all the same, at once for a frame and after a
// short grace for the hand-back.
TEST(Output, AnEndingSignalLeavesAWriteNobodyTakes) {
  for (WriteMode mode : {WriteMode::kFrame, WriteMode::kHandBack}) {
    displays::signals::install();
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const std::string bytes(1 << 20, 'q');  // fills the pipe: the write blocks
    Clock::time_point sent;
    std::atomic<bool> returned{false};
    bool readerGone = false;
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sent = Clock::now();
      kill(getpid(), SIGTERM);
      // Should the write never be left, the reader goes after two seconds
      // and the test fails instead of hanging.
      for (int i = 0; i < 200 && !returned.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!returned.load()) {
        readerGone = true;
        ::close(fds[0]);
      }
    });
    const displays::WriteResult r = writeAll(fds[1], false, bytes, mode);
    const auto left = Clock::now();
    returned.store(true);
    sender.join();
    displays::signals::uninstall();
    if (!readerGone) ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(WriteEnd::kEnding, r.end);
    EXPECT_LT(left - sent, std::chrono::milliseconds(100));
  }
}

}  // namespace
