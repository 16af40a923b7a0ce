// SPDX-License-Identifier: MIT
// How the main loop brings its passes onto the screen.
#pragma once

namespace sim {

enum class Redraw {
  // Only what can be seen: the status line is written when someone looks
  // at the text grid, and the marker is left alone while it stays on its
  // pixel. What anyone sees is the same, bit for bit.
  kLazy,
  // Every pass writes the status line and moves the marker in full. Kept to
  // prove the lazy loop against, pass by pass.
  kEager,
};

}  // namespace sim
