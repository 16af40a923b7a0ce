// SPDX-License-Identifier: MIT
// What a display shows: the text grid (and its cursor) over the graphics
// plane. Drawing never changes text; printing never changes pixels.
#pragma once

#include "console/plane.h"
#include "console/text_grid.h"

namespace console {

struct Screen {
  TextGrid text;
  Plane plane;
};

}  // namespace console
