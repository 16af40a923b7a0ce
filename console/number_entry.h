// SPDX-License-Identifier: MIT
// Reading the operator's entries: numbers and texts as typed at a question.
#pragma once

#include <string>
#include <string_view>

namespace console {

enum class EntryStatus {
  kOk,        // value holds the entry
  kRefused,   // something is left after the item (a comma included)
  kOverflow,  // a number beyond the single range
};

struct NumberEntry {
  EntryStatus status = EntryStatus::kRefused;
  float value = 0.0f;
};

// A number entry (Shift JIS bytes): blanks anywhere ignored, an optional
// sign, digits, a point, an exponent after E or D; lower case and
// full-width forms accepted; an empty entry gives 0. The value is the
// decimal number rounded to the nearest single.
NumberEntry readNumberEntry(std::string_view sjis);

struct TextEntry {
  EntryStatus status = EntryStatus::kRefused;
  std::string value;
};

// A text entry: outer blanks dropped; one that opens with a double quote
// runs to the next double quote (or to the end of the entry).
TextEntry readTextEntry(std::string_view sjis);

}  // namespace console
