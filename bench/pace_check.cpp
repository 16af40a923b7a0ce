// SPDX-License-Identifier: MIT
// pace_check: does the paced main loop keep its pace? For each pace, the
// real main loop of ORBFINE (launch 0, 1, 1, no display) runs paced on the
// monotonic clock for a few seconds of wall time; the passes counted over
// the measured time are compared with the pace (within 5%), and the CPU
// time the process used meanwhile shows that a slow pace sleeps.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/pace.h"
#include "console/clock.h"
#include "console/console.h"
#include "displays/none/answer_keyboard.h"
#include "displays/none/null_display.h"
#include "sim/program.h"

namespace {

struct Stop {};

// Counts passes (it stands between the console and the paced display, so
// it sees each pass once); ends the run once its time is up.
class CountingDisplay final : public console::Display {
 public:
  CountingDisplay(console::Display& next, std::int64_t endNs) : next_(next), endNs_(endNs) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    next_.present(screen, moment);
  }
  void idle(const console::Screen& screen) override {
    ++passes;
    if (timer_.nowNs() >= endNs_) throw Stop{};
    next_.idle(screen);
  }
  long long passes = 0;

 private:
  console::Display& next_;
  app::MonotonicTimer timer_;
  std::int64_t endNs_;
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  app::MonotonicTimer timer;
  bool allMet = true;
  std::printf("%-12s %14s %14s %8s %8s %s\n", "pace", "passes", "passes/s", "error", "cpu", "");
  for (const long long pace : {100LL, 1000LL, 10'000LL, 1'000'000LL}) {
    const std::int64_t start = timer.nowNs();
    displays::none::NullDisplay none;
    app::PassPacer pacer(timer, pace);
    app::PacedDisplay paced(none, pacer);
    CountingDisplay counter(paced, start + static_cast<std::int64_t>(seconds * 1e9));
    // The launch 0, 1, 1; the clock stands, so no stop question comes.
    displays::none::AnswerKeyboard answers{"y", "1", "0", "1", "1"};
    console::StandingClock clock(console::roundedClockText(12, 0, 0, false));
    console::Console con(answers, counter, false);
    sim::Program program(con, clock, sim::orbfineConfig());
    const double cpuStart = cpuSeconds();
    try {
      program.run();
    } catch (const Stop&) {
    }
    const double wall = static_cast<double>(timer.nowNs() - start) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    const double rate = static_cast<double>(counter.passes) / wall;
    const double error = (rate - static_cast<double>(pace)) / static_cast<double>(pace);
    const bool met = error > -0.05 && error < 0.05;
    allMet = allMet && met;
    std::printf("%-12lld %14lld %14.0f %7.2f%% %7.0f%% %s\n", pace, counter.passes, rate,
                error * 100.0, cpu / wall * 100.0, met ? "MET" : "MISS");
  }
  std::printf("target: passes over the measured wall time within 5%% of the pace\n");
  return allMet ? 0 : 1;
}
