// SPDX-License-Identifier: MIT
// The PNG module's entry point (see png.h): built into orbit-png.so only.
#include "displays/picture/png.h"

extern "C" __attribute__((visibility("default"))) int orbit_png_interface() {
  return displays::picture::kPngModuleInterface;
}

extern "C" __attribute__((visibility("default"))) displays::picture::ScreenPngWriter
orbit_png_writer() {
  return &displays::picture::writeScreenPng;
}
