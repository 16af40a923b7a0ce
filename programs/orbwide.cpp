// ORBWIDE: the orbit simulator with the wide step control (tolerance 5E-5).
#include "app/run.h"

int main() { return app::runProgram(sim::orbwideConfig()); }
