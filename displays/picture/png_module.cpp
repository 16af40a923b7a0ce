// SPDX-License-Identifier: MIT
// The PNG module's entry point (see png.h): built into orbit-png.so only.
#include "displays/picture/png.h"
#include "generated/module_interfaces.h"

extern "C" __attribute__((visibility("default"))) int orbit_png_interface() {
  return module_interfaces::kPngInterface;
}

extern "C" __attribute__((visibility("default"))) displays::picture::ScreenPngWriter
orbit_png_writer() {
  return &displays::picture::writeScreenPng;
}
