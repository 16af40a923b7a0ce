// SPDX-License-Identifier: MIT
// What can change the pace of the main loop while it runs (a key of the
// window, a control of a page), and the steps it moves by. Apart from the
// pacer itself (app/pace.h), so that the window's module sees only
// this.
#pragma once

namespace displays {

// The rate a user may set: at most this many passes a second; 0 is
// unpaced.
inline constexpr long long kMinPace = 1;
inline constexpr long long kMaxPace = 10'000'000;

// One step slower or faster, by tens: 1, 10, 100, ... 10 000 000, then
// unpaced. A rate between two steps moves to the next step. (Inline: the
// window's module uses them too.)
constexpr long long slowerPace(long long rate) {
  if (rate == 0) return kMaxPace;
  long long step = kMinPace;
  while (step * 10 < rate) step *= 10;
  return step;
}
constexpr long long fasterPace(long long rate) {
  if (rate == 0 || rate >= kMaxPace) return 0;
  long long step = kMinPace;
  while (step <= rate) step *= 10;
  return step;
}

// Something that can change the pace while the loop runs (a key of the
// window, a control of a page).
class PaceControl {
 public:
  virtual ~PaceControl() = default;
  virtual long long pace() const = 0;
  virtual void setPace(long long rate) = 0;
};

}  // namespace displays
