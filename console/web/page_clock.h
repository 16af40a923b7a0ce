// The time of day from the browser's clock.
#pragma once

#include "console/clock.h"
#include "console/web/page.h"

namespace console::web {

class PageClock final : public Clock {
 public:
  explicit PageClock(Page& page) : page_(page) {}
  // The local time of day rounded to the nearest second; the conversion to
  // the local time runs only when the shown second changes, not on every
  // pass.
  ClockText timeOfDay() override;

 private:
  Page& page_;
  double cachedSecond_ = -1.0;  // whole seconds since 1970 last converted
  bool cachedRoundUp_ = false;
  ClockText cached_{};
};

}  // namespace console::web
