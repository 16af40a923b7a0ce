// SPDX-License-Identifier: MIT
// The null display: a run that shows nothing at all, for the tests, the
// tools and the benchmarks. With the answer keyboard (answer_keyboard.h)
// it runs the main line headless, in process.
#pragma once

#include "console/display.h"

namespace displays::none {

// Shows nothing: the cost of a run without a display (the virtual calls
// remain, as with any display).
class NullDisplay final : public console::Display {
 public:
  void present(const console::Screen&, console::Moment) override {}
  void idle(const console::Screen&) override {}
};

// Thrown by PassLimit once its passes are run.
struct PassesDone {};

// Passes everything on to the display it wraps and ends the run after
// `passes` passes of the main loop (idle() comes once a pass), with the
// screen as it stands then.
class PassLimit final : public console::Display {
 public:
  PassLimit(console::Display& inner, unsigned long long passes) : inner_(inner), limit_(passes) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    inner_.present(screen, moment);
  }
  void idle(const console::Screen& screen) override {
    if (++passes_ >= limit_) throw PassesDone{};
    inner_.idle(screen);
  }
  void waiting(const console::Screen& screen) override { inner_.waiting(screen); }
  void beep() override { inner_.beep(); }
  void presentSoon(const console::Screen& screen, console::Moment moment) override {
    inner_.presentSoon(screen, moment);
  }
  unsigned long long passes() const { return passes_; }

 private:
  console::Display& inner_;
  unsigned long long limit_;
  unsigned long long passes_ = 0;
};

}  // namespace displays::none
