// The text rows of the screen as UTF-8, for displays without cells of
// their own (the transcript) and for tests.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/text_grid.h"

namespace console {

// One row as UTF-8 with trailing blanks trimmed. A byte that is no
// character shows as U+FFFD; control bytes never come through.
std::string rowText(const TextGrid& grid, int row);

// The same with the graphics plane showing through the blank cells as
// braille (see braille.h).
std::string rowText(const Screen& screen, int row);

}  // namespace console
