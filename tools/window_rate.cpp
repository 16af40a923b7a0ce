// SPDX-License-Identifier: MIT
// orbit_window_rate: passes a second of the main line in the window, as
// the programs run it there (the window behind an unpaced pacer): the
// Earth-like launch (0, 1, 1) answered up front, the clock standing so
// that no stop question comes, the passes counted from the first one for
// SECONDS of wall time. Built wherever the window is (on Windows too,
// where it runs under wine beside the programs), to set one system's
// window against another's in the same run.
//   orbit_window_rate [SECONDS] [orbfine|orbwide]    (SDL's own video driver)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/pace.h"
#include "console/clock.h"
#include "console/console.h"
#include "displays/none/answer_keyboard.h"
#include "displays/window/window_display.h"
#include "sim/program.h"

namespace {

struct Stop {};

// Counts the passes that reach the display (one idle each), from the
// first, and ends the run once `seconds` have gone by since then.
class CountingDisplay final : public console::Display {
 public:
  CountingDisplay(console::Display& next, app::MonotonicTimer& timer, double seconds)
      : next_(next), timer_(timer), seconds_(seconds) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    next_.present(screen, moment);
  }
  void idle(const console::Screen& screen) override {
    const std::int64_t now = timer_.nowNs();
    if (passes_ == 0) startNs_ = now;
    ++passes_;
    if (static_cast<double>(now - startNs_) >= seconds_ * 1e9) throw Stop{};
    next_.idle(screen);
  }
  double passesPerSecond() const {
    const double wall = static_cast<double>(timer_.nowNs() - startNs_) / 1e9;
    return wall > 0 ? static_cast<double>(passes_) / wall : 0;
  }
  long long passes() const { return passes_; }

 private:
  console::Display& next_;
  app::MonotonicTimer& timer_;
  double seconds_;
  long long passes_ = 0;
  std::int64_t startNs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const bool wide = argc > 2 && std::strcmp(argv[2], "orbwide") == 0;
  if (!(seconds > 0)) {
    std::fputs("usage: orbit_window_rate [SECONDS] [orbfine|orbwide]\n", stderr);
    return 2;
  }
  if (!displays::window::WindowDisplay::available(true)) {
    std::fputs("orbit_window_rate: no window can open\n", stderr);
    return 1;
  }
  try {
    displays::window::WindowDisplay window(wide ? "ORBWIDE" : "ORBFINE");
    app::MonotonicTimer timer;
    app::PassPacer pacer(timer);
    app::PacedDisplay paced(window, pacer);
    CountingDisplay counter(paced, timer, seconds);
    displays::none::AnswerKeyboard answers{"y", "1", "0", "1", "1"};
    console::StandingClock clock(console::roundedClockText(12, 0, 0, false));
    console::Console con(answers, counter, false);
    sim::Program program(con, clock, wide ? sim::orbwideConfig() : sim::orbfineConfig());
    try {
      program.run();
    } catch (const Stop&) {
    }
    std::printf("%.0f passes a second (%lld passes)\n", counter.passesPerSecond(),
                counter.passes());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orbit_window_rate: %s\n", e.what());
    return 1;
  }
  return 0;
}
