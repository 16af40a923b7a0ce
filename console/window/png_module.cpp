// The PNG module's entry point (see png.h): built into orbit-png.so only.
#include "console/window/png.h"

extern "C" __attribute__((visibility("default"))) console::window::ScreenPngWriter
orbit_png_writer() {
  return &console::window::writeScreenPng;
}
