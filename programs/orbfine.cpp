// ORBFINE: the orbit simulator with the fine step control (tolerance 1E-5).
#include "app/run.h"

int main() { return app::runProgram(sim::orbfineConfig()); }
