// SPDX-License-Identifier: MIT
// Standard input, output and error as the program needs them.
#pragma once

namespace app {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that nothing the program opens afterwards (the signals' wake-up pipe, a
// font, a connection to the desktop) takes its number and gets read from
// or written to as standard input or output. Called first of all.
void openClosedStandardDescriptors();

}  // namespace app
