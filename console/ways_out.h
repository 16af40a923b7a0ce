// SPDX-License-Identifier: MIT
// The eight ways a run leaves the middle of what it is doing: each is an
// exception, thrown where the end is noticed and caught where it is acted
// on. Every other exception is a fault of the program.
//
//   thrown by                  type           caught by
//   a failing operation        NumberedError  the line input (asked again) or the main line
//   (reported) the line input             Break          the main line: the key wait, then the end
//   the main line              MainLineEnd    the main line's run(): the last screen shown
//   a display or keyboard      SignalEnd      the program: console handed back, dies by the signal
//   a display                  OutputClosed   the program: quiet end, status 0
//   a display                  OutputFailed   the program: said on standard error, status 1
//   a keyboard                 InputFailed    the program: said on standard error, status 1
//   the window                 WindowClosed   the program: status 0, as any other end
#pragma once

#include <cstdint>

namespace console {

// The place of the failing operation, shown in the error report as
// SSSS:OOOO. Each operation that can fail has an address of its own, so
// that a report says which one failed.
struct ErrorAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

// A numbered error (see errors.h): it does not return to the operation
// that raised it.
struct NumberedError {
  int number;
  ErrorAddress address;
};

// CTRL+C at a question (or the end of redirected input): "*Break*" is
// already on the screen.
struct Break {
  bool endOfInput = false;
};

// The main line ends by itself once it has said what there is to say: "n"
// at the first question, "y" at a stop question, an error reported.
// `reason` is the main line's own account of it (sim::EndReason).
struct MainLineEnd {
  int reason;
};

// A terminating signal arrived (SIGTERM, SIGHUP, SIGQUIT, SIGINT): the run
// unwinds, the console is handed back, and the program then dies by the
// same signal.
struct SignalEnd {
  int signal;
};

// The output has gone away (a closed pipe, a hung-up terminal): the run
// ends at once, quietly.
struct OutputClosed {};

// The output fails for any other reason (a full disk): the run ends at
// once, and the program says so on standard error and ends with status 1.
struct OutputFailed {
  int error;         // the errno of the failed write
  const char* what;  // what could not be written: "the transcript", ...
};

// Redirected input cannot be read (a folder, a descriptor open only for
// writing): unlike its end, which ends the run as a break does, this is
// said on standard error, and the program ends with status 1.
struct InputFailed {
  int error;  // the errno of the failed read
};

// The user closed the window (its close button, or the desktop's close):
// the run ends at once, as any other end. Thrown in the window's module
// and caught in the program (see displays/window/window_display.cpp).
struct WindowClosed {};

}  // namespace console
