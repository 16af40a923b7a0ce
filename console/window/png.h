// PNG files through libpng. The programs reach it through a module of its
// own (orbit-png.so), loaded at the first picture, so that a run that
// takes none loads no image library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace console::window {

// Writes `width` x `height` pixels 0xRRGGBB (rows top to bottom) as an
// 8-bit RGB PNG to `out`. On failure returns false with `error` saying why
// (what is written so far is then useless).
bool writePng(std::FILE* out, const std::uint32_t* pixels, int width, int height,
              std::string& error);

// The signature of writePng, as the module hands it over.
using PngWriter = bool (*)(std::FILE* out, const std::uint32_t* pixels, int width, int height,
                           std::string& error);

}  // namespace console::window

extern "C" {
// The module's entry point: writePng itself.
console::window::PngWriter orbit_png_writer();
}
