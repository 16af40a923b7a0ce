// SPDX-License-Identifier: MIT
// The text rows of the screen as UTF-8, for displays without cells of
// their own (the transcript) and for tests.
#pragma once

#include <string>

#include "console/text_grid.h"

namespace console {

// One row as UTF-8 with trailing blanks trimmed. A byte that is no
// character shows as U+FFFD; control bytes never come through.
std::string rowText(const TextGrid& grid, int row);

// What a blank cell shows instead, where a display puts something there
// (the graphics plane showing through, say).
class BlankCells {
 public:
  virtual ~BlankCells() = default;
  // Appends the UTF-8 of the blank cell at `row`, `column` (both from 1)
  // and returns true, or returns false: the blank stays.
  virtual bool append(std::string& out, int row, int column) const = 0;
};

// The same with each blank cell as `blanks` shows it.
std::string rowText(const TextGrid& grid, int row, const BlankCells& blanks);

}  // namespace console
