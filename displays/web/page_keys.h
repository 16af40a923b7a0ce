// SPDX-License-Identifier: MIT
// The keys of one page event, as the line input sees them.
#pragma once

#include <vector>

#include "console/keys.h"
#include "displays/web/page.h"

namespace displays::web {

using console::Key;
using console::KeyKind;

// A key event gives its key (kIgnored for one without a meaning). Text
// gives one key per character: its Shift JIS form, or kRefused where
// Shift JIS cannot hold it or the bytes are no UTF-8; a line end (LF, CR
// or CR LF, as pasted lines bring them) is Enter, a character 3 the break,
// any other control is ignored.
std::vector<Key> keysOfPageEvent(const PageEvent& event);

}  // namespace displays::web
