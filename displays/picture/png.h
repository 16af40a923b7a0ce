// PNG files through libpng, and the screen as F12 saves it. The programs
// reach both through a module of their own (orbit-png.so, with the
// compositor and its glyphs), loaded at the first picture, so that a run
// that takes none loads no image library and no font.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/screen.h"

namespace displays::picture {

using console::Screen;

// Writes `width` x `height` pixels 0xRRGGBB (rows top to bottom) as an
// 8-bit RGB PNG to `out`. On failure returns false with `error` saying why
// (what is written so far is then useless).
bool writePng(std::FILE* out, const std::uint32_t* pixels, int width, int height,
              std::string& error);

// The screen as the window shows it, the entry's cursor lit whatever its
// blink shows at the moment: the compositor's 640 x 400 frame, as a PNG.
bool writeScreenPng(std::FILE* out, const Screen& screen, std::string& error);

// writeScreenPng, as the module hands it over.
using ScreenPngWriter = bool (*)(std::FILE* out, const Screen& screen, std::string& error);

}  // namespace displays::picture

extern "C" {
// The module's entry point: writeScreenPng itself.
displays::picture::ScreenPngWriter orbit_png_writer();
}
