// SPDX-License-Identifier: MIT
// ORBFINE: the orbit simulator with the fine step control (tolerance 1E-5).
#include "app/run.h"

int main(int argc, char** argv) {
  return app::runProgram(
      argc, argv,
      {sim::orbfineConfig(), "ORBFINE",
       "One body orbiting the Sun, drawn with the fine step control (tolerance 1E-5)."});
}
