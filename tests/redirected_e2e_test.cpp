// SPDX-License-Identifier: MIT
// The real programs with redirected input and output: answers from a
// pipe, the transcript read back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "displays/transcript/transcript_display.h"

namespace {

struct Result {
  int status = -1;
  std::string output;
  std::vector<std::string> frames;  // each frame's 25 rows, joined by line ends
  std::vector<std::string> texts;   // the same with the graphics' braille taken out
};

// A frame's text without the graphics: braille (U+2800 to U+28FF) becomes
// blanks, trailing blanks are trimmed again.
std::string textOnly(const std::string& frame) {
  std::string out;
  std::string line;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const auto b = static_cast<unsigned char>(frame[i]);
    if (b == 0xE2 && i + 2 < frame.size() &&
        (static_cast<unsigned char>(frame[i + 1]) & 0xFC) == 0xA0) {
      line += ' ';
      i += 2;
    } else if (frame[i] == '\n') {
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + '\n';
      line.clear();
    } else {
      line += frame[i];
    }
  }
  return out + line;
}

// Runs `path` with `input` on its standard input and collects its standard
// output; gives up (and kills it) after `seconds`.
Result runWith(const char* path, const std::string& input, int seconds = 20) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty()) {
    EXPECT_EQ(static_cast<ssize_t>(input.size()), write(in[1], input.data(), input.size()));
  }
  close(in[1]);  // the end of input
  Result r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[65536];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  waitpid(pid, &r.status, 0);
  const std::string separator = std::string(displays::transcript::kTranscriptSeparator) + "\n";
  for (std::size_t at = r.output.find(separator); at != std::string::npos;) {
    const std::size_t next = r.output.find(separator, at + separator.size());
    r.frames.push_back(r.output.substr(
        at + separator.size(),
        (next == std::string::npos ? r.output.size() : next) - at - separator.size()));
    at = next;
  }
  for (const std::string& f : r.frames) r.texts.push_back(textOnly(f));
  return r;
}

void expectCleanExit(const Result& r) {
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(0, WEXITSTATUS(r.status));
  EXPECT_EQ(std::string::npos, r.output.find('\x1b'));  // no escape sequences
  EXPECT_EQ(std::string::npos, r.output.find("何かキーを押してください"));
  for (const std::string& f : r.frames) {
    EXPECT_EQ(25, std::count(f.begin(), f.end(), '\n')) << f;
  }
}

TEST(RedirectedEndToEnd, NEndsAfterTheFirstQuestion) {
  const Result r = runWith(ORBFINE_PATH, "n\n");
  expectCleanExit(r);
  // One frame at the question, one at the end.
  ASSERT_EQ(r.frames.size(), 2u) << r.output;
  EXPECT_EQ(r.texts[0].substr(0, r.texts[0].find('\n')), "実行します (y/n)?");
  EXPECT_EQ(r.texts[1].substr(0, r.texts[1].find('\n')), "実行します (y/n)? n");
  // The figure shows through as braille, the captions over it.
  EXPECT_NE(r.frames[0].find("⠤⠤⠤"), std::string::npos);
  EXPECT_NE(r.frames[0].find("運動ベクトルの角度。"), std::string::npos);
}

TEST(RedirectedEndToEnd, DistanceZeroReportsError11WithoutAKeyWait) {
  const Result r = runWith(ORBFINE_PATH, "y\n1\n0\n1\n0\n");
  expectCleanExit(r);
  ASSERT_FALSE(r.frames.empty());
  const std::string& last = r.texts.back();
  EXPECT_NE(last.find("\n\n0 で除算しました(ERR=11)\nmodule=ORBFINE  at address 1A00:0124\n"),
            std::string::npos)
      << last;
}

TEST(RedirectedEndToEnd, ByteThreeIsABreakAndTheEndOfInputToo) {
  struct Case {
    const char* name;
    const char* program;
    std::string input;
    std::string expect;
  };
  const Case cases[] = {
      {"CTRL+C after digits", ORBFINE_PATH, "y\n12\x03\n", "Stop by How minites 1~10 ? 12*Break*"},
      {"end of input at the minutes", ORBWIDE_PATH, "y\n", "Stop by How minites 1~10 ? *Break*"},
      {"a last line without its line end", ORBFINE_PATH, "y\n3",
       "運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? *Break*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = runWith(c.program, c.input);
    expectCleanExit(r);
    ASSERT_FALSE(r.frames.empty());
    EXPECT_NE(r.texts.back().find(c.expect), std::string::npos) << r.texts.back();
  }
}

TEST(RedirectedEndToEnd, WideBuildNamesItselfInTheReport) {
  const Result r = runWith(ORBWIDE_PATH, "y\n1\n1e10\n1\n1\n");
  expectCleanExit(r);
  ASSERT_FALSE(r.frames.empty());
  EXPECT_NE(
      r.texts.back().find("引数が許される範囲ではありません(ERR=5)\nmodule=ORBWIDE  at address "),
      std::string::npos)
      << r.texts.back();
}

TEST(RedirectedEndToEnd, RefusedAnswersAreAskedAgain) {
  const Result r = runWith(ORBFINE_PATH, "y\n12abc\n99\n3\n");
  expectCleanExit(r);
  // Frames: the first question, three minutes questions, the angle
  // question, the end. The third minutes question shows the first two.
  ASSERT_EQ(r.texts.size(), 6u);
  const std::string& third = r.texts[3];
  EXPECT_NE(third.find("Stop by How minites 1~10 ? 12abc\n再入力してください\n"
                       "Stop by How minites 1~10 ? 99\nStop by How minites 1~10 ?\n"),
            std::string::npos)
      << third;
}

}  // namespace

namespace {

TEST(RedirectedEndToEnd, ATerminatingSignalEndsAWaitForInput) {
  int in[2];
  int out[2];
  ASSERT_EQ(0, pipe(in));
  ASSERT_EQ(0, pipe(out));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    execl(ORBFINE_PATH, ORBFINE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The program waits at its first question for a line that never comes.
  char first[64];
  ASSERT_GT(read(out[0], first, sizeof first), 0);
  kill(pid, SIGTERM);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  pid_t done = 0;
  while (done == 0 && std::chrono::steady_clock::now() < end) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(10000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still waiting after SIGTERM";
  }
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  close(in[1]);
  close(out[0]);
}

}  // namespace
