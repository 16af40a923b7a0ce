// SPDX-License-Identifier: MIT
// orbit_replay: a whole run of ORBFINE or ORBWIDE with its answers read
// from standard input and its transcript written to standard output, as
// the programs do with redirected input and output, but on a clock that a
// test sets instead of the wall clock:
//
//   orbit_replay ORBFINE|ORBWIDE [HH:MM:SS [READS_PER_SECOND]] < answers
//
// The clock starts at HH:MM:SS (12:00:00 by default) and moves on one
// second every READS_PER_SECOND readings (10000 by default); the main line
// reads it once a pass, so a stop question comes after a fixed number of
// passes. The same answers and clock give the same transcript, byte for
// byte, on every machine and in every build: that is what it is for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "displays/line_keyboard.h"
#include "displays/transcript/transcript_display.h"
#include "sim/program.h"

namespace {

class SteppedClock final : public console::Clock {
 public:
  SteppedClock(long long startSecond, long long readsPerSecond)
      : start_(startSecond), readsPerSecond_(readsPerSecond) {}
  console::ClockText timeOfDay() override {
    const long long second = start_ + reads_++ / readsPerSecond_;
    return console::roundedClockText(static_cast<int>(second / 3600 % 24),
                                     static_cast<int>(second / 60 % 60),
                                     static_cast<int>(second % 60), false);
  }

 private:
  long long start_;
  long long readsPerSecond_;
  long long reads_ = 0;
};

[[noreturn]] void usage() {
  std::fputs("usage: orbit_replay ORBFINE|ORBWIDE [HH:MM:SS [READS_PER_SECOND]] < answers\n",
             stderr);
  std::exit(2);
}

long long secondOfDay(std::string_view text) {
  int h = 0, m = 0, s = 0;
  if (text.size() != 8 || std::sscanf(text.data(), "%2d:%2d:%2d", &h, &m, &s) != 3 || h > 23 ||
      m > 59 || s > 59) {
    usage();
  }
  return h * 3600LL + m * 60LL + s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) usage();
  const std::string_view name = argv[1];
  sim::ProgramConfig config{};
  if (name == "ORBFINE") {
    config = sim::orbfineConfig();
  } else if (name == "ORBWIDE") {
    config = sim::orbwideConfig();
  } else {
    usage();
  }
  const long long start = argc > 2 ? secondOfDay(argv[2]) : 12 * 3600LL;
  const long long readsPerSecond = argc > 3 ? std::atoll(argv[3]) : 10000;
  if (readsPerSecond < 1) usage();

  SteppedClock clock(start, readsPerSecond);
  displays::LineKeyboard keys(STDIN_FILENO);
  displays::transcript::TranscriptDisplay transcript(STDOUT_FILENO);
  console::Console con(keys, transcript, false);
  sim::Program program(con, clock, config);
  try {
    program.run();
  } catch (const console::OutputClosed&) {
  }
  return 0;
}
