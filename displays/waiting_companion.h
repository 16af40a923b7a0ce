// SPDX-License-Identifier: MIT
// What must go on answering while a keyboard of another source waits for
// its input: the window that shows a run whose answers come from a pipe
// keeps its own keys (F12, F5, F6, F11), its repaints and its close button
// at every moment, a question's wait among them.
#pragma once

namespace displays {

class WaitingCompanion {
 public:
  virtual ~WaitingCompanion() = default;
  // Called every few tens of milliseconds while the keyboard waits. May
  // end the run by the ways out a display takes (WindowClosed, SignalEnd).
  virtual void whileWaiting() = 0;
};

}  // namespace displays
