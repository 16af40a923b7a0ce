// SPDX-License-Identifier: MIT
// The monotonic clock of a paced main loop in the page, and its sleep,
// which lets the browser run meanwhile.
#pragma once

#include <cstdint>

#include "app/pace.h"
#include "displays/web/page.h"

namespace app {

class PagePaceTimer final : public PaceTimer {
 public:
  explicit PagePaceTimer(displays::web::Page& page) : page_(page) {}
  std::int64_t nowNs() override {
    return static_cast<std::int64_t>(page_.monotonicMs() * 1'000'000.0);
  }
  void sleepUntilNs(std::int64_t deadlineNs) override {
    const double ms = static_cast<double>(deadlineNs - nowNs()) / 1'000'000.0;
    // The browser's timers have a millisecond's grain: a shorter wait is
    // still a turn of the browser, and the pacer looks at the clock again.
    page_.sleep(ms > 0.0 ? ms : 0.0);
  }

 private:
  displays::web::Page& page_;
};

}  // namespace app
