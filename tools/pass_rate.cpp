// SPDX-License-Identifier: MIT
// orbit_pass_rate: how many passes a second the main line makes without a
// display to wait for, as ORBFINE runs with its output redirected.
//
//   orbit_pass_rate [SECONDS]
//
// Runs ORBFINE's main line on the launch 0, 1, 1 with the transcript
// display writing to /dev/null, for SECONDS (2 by default) of the steady
// clock, then shows it its first stop checkpoint, answered "y", and prints
//
//   passes N seconds S passes_per_second R
//
// The clock is read on every pass as the real one is. The browser test
// runs it beside the page to hold the page's speed against it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "console/clock.h"
#include "console/console.h"
#include "displays/none/answer_keyboard.h"
#include "displays/transcript/transcript_display.h"
#include "sim/program.h"

namespace {

// Seconds of the steady clock, read as the frame pacers read it.
double steadySeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 12:00:00 until the loop has run long enough, then 12:01:00: the first
// checkpoint of a minutes answer of 1 given at 12:00:00.
class TimedClock final : public console::Clock {
 public:
  explicit TimedClock(double seconds) : seconds_(seconds) {}
  console::ClockText timeOfDay() override {
    const double now = steadySeconds();
    if (!started_) return console::roundedClockText(12, 0, 0, false);
    if (now - start_ < seconds_) {
      return console::roundedClockText(12, 0, 0, false);
    }
    end_ = now;
    return console::roundedClockText(12, 1, 0, false);
  }
  // The loop starts: its passes are counted from here.
  void startLoop() {
    start_ = steadySeconds();
    started_ = true;
  }
  double elapsed() const { return end_ - start_; }

 private:
  double seconds_;
  bool started_ = false;
  double start_ = 0.0;
  double end_ = 0.0;
};

// Starts the loop's clock at its first pass.
class LoopStart final : public console::Display {
 public:
  LoopStart(console::Display& inner, TimedClock& clock) : inner_(inner), clock_(clock) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    inner_.present(screen, moment);
  }
  void idle(const console::Screen& screen) override {
    if (!started_) {
      clock_.startLoop();
      started_ = true;
    }
    inner_.idle(screen);
  }

 private:
  console::Display& inner_;
  TimedClock& clock_;
  bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (argc > 2 || !(seconds > 0.0)) {
    std::fputs("usage: orbit_pass_rate [SECONDS]\n", stderr);
    return 2;
  }
  const int nullFd = ::open("/dev/null", O_WRONLY);
  if (nullFd < 0) {
    std::perror("orbit_pass_rate: /dev/null");
    return 1;
  }
  // The opening, the launch 0, 1, 1, then "y" at the stop question.
  displays::none::AnswerKeyboard keys{"y", "1", "0", "1", "1", "y"};
  TimedClock clock(seconds);
  displays::transcript::TranscriptDisplay transcript(nullFd);
  LoopStart display(transcript, clock);
  console::Console con(keys, display, false);
  sim::Program program(con, clock, sim::orbfineConfig());
  program.run();
  const double elapsed = clock.elapsed();
  // The first pass starts the clock, so the passes after it are timed.
  const double passes = static_cast<double>(program.passes()) - 1.0;
  std::printf("passes %.0f seconds %.3f passes_per_second %.0f\n", passes, elapsed,
              elapsed > 0.0 ? passes / elapsed : 0.0);
  return 0;
}
