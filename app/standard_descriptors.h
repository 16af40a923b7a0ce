// SPDX-License-Identifier: MIT
// Standard input, output and error as the program needs them.
#pragma once

namespace app {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that nothing the program opens afterwards (the signals' wake-up pipe, a
// font, a connection to the desktop) takes its number and gets read from
// or written to as standard input or output. Called first of all. On
// Windows it also sets the three to binary mode: the transcripts' bytes
// go out as they are, with no CR added before each line end, and input is
// read as it is.
void openClosedStandardDescriptors();

// Makes a write to a pipe that nobody reads fail (EPIPE) instead of
// killing the process (SIGPIPE): the run ends itself, quietly, once the
// terminal is handed back. Windows has no such signal: the write fails
// there as it is.
void failWritesToClosedPipes();

}  // namespace app
