// SPDX-License-Identifier: MIT
// The programs' icon: a square of the plot frame around the Sun with an
// orbit drawn, made by the compositor when the programs are built
// (tools/make_icon.cpp). The window shows it; the install puts the same
// picture among the desktop's icons.
#pragma once

#include <cstdint>

namespace displays::window {

constexpr int kIconSize = 256;

// kIconSize x kIconSize pixels 0xRRGGBB, rows top to bottom.
extern const std::uint32_t kIconPixels[kIconSize * kIconSize];

}  // namespace displays::window
