// SPDX-License-Identifier: MIT
#include "x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

namespace {

void collect(::Display* d, Window w, std::vector<X11Window>& out) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    X11Window found;
    found.title = name;
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint) != 0) {
      if (hint.res_name != nullptr) found.className = hint.res_name;
      if (hint.res_class != nullptr) found.classClass = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    out.push_back(found);
  }
  if (name != nullptr) XFree(name);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) collect(d, children[i], out);
    if (children != nullptr) XFree(children);
  }
}

}  // namespace

std::vector<X11Window> x11Windows(const std::string& display) {
  std::vector<X11Window> out;
  ::Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return out;
  collect(d, DefaultRootWindow(d), out);
  XCloseDisplay(d);
  return out;
}

}  // namespace testing_support
