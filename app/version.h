// SPDX-License-Identifier: MIT
// The programs' version: the project's version from CMakeLists.txt, with
// the checkout's `git describe` when built from one ("1.0.0 (git 1a2b3c4)").
#pragma once

namespace app {

extern const char kVersion[];

}  // namespace app
