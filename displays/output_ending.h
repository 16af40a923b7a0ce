// SPDX-License-Identifier: MIT
// When a write of the output writer (output.h) is left because of an
// ending signal; shared by its POSIX and its Windows piece.
#pragma once

#include <cstdint>

#include "displays/frame_pacer.h"
#include "displays/output.h"
#include "displays/signals.h"

namespace displays {

// How long the hand-back may try after an ending signal was noted: long
// enough for a terminal that reads at all, short enough that the signal
// still ends the process at once (within 100 ms).
constexpr std::int64_t kHandBackGraceNs = 50'000'000;

// How much of the hand-back's grace is left (at most the whole of it).
inline std::int64_t handBackGraceLeftNs() {
  return kHandBackGraceNs - (FramePacer::nowNs() - signals::endNotedAtNs());
}

// Whether a write in `mode` should be left because of an ending signal.
inline bool leaveForEnding(WriteMode mode) {
  if (signals::pendingEnd() == 0) return false;
  return mode == WriteMode::kFrame || handBackGraceLeftNs() < 0;
}

}  // namespace displays
