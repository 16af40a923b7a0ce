// SPDX-License-Identifier: MIT
// ORBWIDE: the orbit simulator with the wide step control (tolerance 5E-5).
#include "app/run.h"

int main(int argc, char** argv) {
  return app::runProgram(
      argc, argv,
      {sim::orbwideConfig(), "ORBWIDE",
       "One body orbiting the Sun, drawn with the wide step control (tolerance 5E-5)."});
}
