// SPDX-License-Identifier: MIT
// A PNG module as someone might plant it where a program should never
// load it from (beside a copy of the program, in a folder others can
// write to): loading it at all appends "loaded" to the file that
// ORBIT_PLANTED_MARKER names, and its writer saves nothing. The tests
// look for the mark. Built with PLANTED_INTERFACE_OFFSET=1, it is a module
// built from other sources than the program (another interface number).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "displays/picture/png.h"
#include "generated/module_interfaces.h"

#ifndef PLANTED_INTERFACE_OFFSET
#define PLANTED_INTERFACE_OFFSET 0
#endif

namespace {

void mark(const char* what, std::size_t length) {
  const char* marker = std::getenv("ORBIT_PLANTED_MARKER");
  if (marker == nullptr) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, what, length);
  ::close(fd);
}

__attribute__((constructor)) void onLoad() { mark("loaded\n", 7); }

bool plantedWriter(std::FILE*, const displays::picture::Screen&, const displays::picture::PngTexts&,
                   std::string& error) {
  mark("called\n", 7);
  error = "the planted writer saves nothing";
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int orbit_png_interface() {
  return module_interfaces::kPngInterface + PLANTED_INTERFACE_OFFSET;
}

extern "C" __attribute__((visibility("default"))) displays::picture::ScreenPngWriter
orbit_png_writer() {
  return &plantedWriter;
}
