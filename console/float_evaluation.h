// SPDX-License-Identifier: MIT
// The program's digits rest on every single and double operation being
// rounded by itself to its own type. A processor that keeps intermediates
// wider (the x87 unit of 32-bit x86 holds 80 bits) gives other digits, so
// a build for one is refused here rather than left to differ.
#pragma once

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "float and double must be evaluated in their own precision "
              "(FLT_EVAL_METHOD == 0), not in a wider one: on 32-bit x86 compile with "
              "-msse2 -mfpmath=sse (the project's CMakeLists.txt adds them), "
              "never -mfpmath=387");
