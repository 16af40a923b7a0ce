// SPDX-License-Identifier: MIT
// What both programs run in a browser page (the browser build only).
#pragma once

#include "sim/program.h"

namespace app {

// Runs the program again and again in the page: each run on a fresh
// console, its last screen left until a key starts the next. Never
// returns.
[[noreturn]] void runInPage(const sim::ProgramConfig& config);

}  // namespace app
