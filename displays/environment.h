// SPDX-License-Identifier: MIT
// The process's environment as the program reads it: a variable set to
// the empty text counts as one not set (DISPLAY= names no desktop).
#pragma once

#include <cstdlib>

namespace displays {

// The value of the variable `name`, or nullptr when it is not set or empty.
inline const char* envValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether the variable `name` is set to something.
inline bool envSet(const char* name) { return envValue(name) != nullptr; }

}  // namespace displays
