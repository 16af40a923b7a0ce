// What a display shows: the text grid (and its cursor).
#pragma once

#include "console/text_grid.h"

namespace console {

struct Screen {
  TextGrid text;
};

}  // namespace console
