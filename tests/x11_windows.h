// SPDX-License-Identifier: MIT
// The top-level windows of an X server as a desktop sees them: title and
// class (WM_CLASS), for the tests of the real window. Xlib stays in
// x11_windows.cpp: its macros (None, Status, Bool) would clash elsewhere.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct X11Window {
  std::string title;       // WM_NAME
  std::string className;   // WM_CLASS: the instance name
  std::string classClass;  // WM_CLASS: the class
};

// Every window below the root of `display` (":3") that has a title; empty
// when the server cannot be reached.
std::vector<X11Window> x11Windows(const std::string& display);

}  // namespace testing_support
