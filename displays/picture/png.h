// SPDX-License-Identifier: MIT
// PNG files through libpng, and the screen as F12 saves it. The programs
// reach both through a module of their own (orbit-png.so, with the
// compositor and its glyphs), loaded at the first picture, so that a run
// that takes none loads no image library and no font. (On Windows it is
// linked into the programs: app/modules_windows.cpp.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/screen.h"

namespace displays::picture {

using console::Screen;

// One text chunk of a PNG file: a keyword of 1 to 79 printable ASCII
// characters ("Software") and its text, in UTF-8. A text of ASCII alone
// goes into a tEXt chunk, any other into an iTXt chunk, which holds UTF-8.
struct PngText {
  std::string keyword;
  std::string text;
  bool operator==(const PngText&) const = default;
};
using PngTexts = std::vector<PngText>;

// Writes `width` x `height` pixels 0xRRGGBB (rows top to bottom) as an
// 8-bit RGB PNG to `out`, with `texts` in chunks of their own before the
// pixels. On failure returns false with `error` saying why (what is
// written so far is then useless).
bool writePng(std::FILE* out, const std::uint32_t* pixels, int width, int height,
              std::string& error, const PngTexts& texts = {});

// The screen as the window shows it, the entry's cursor lit whatever its
// blink shows at the moment: the compositor's 640 x 400 frame, as a PNG.
bool writeScreenPng(std::FILE* out, const Screen& screen, const PngTexts& texts,
                    std::string& error);

// writeScreenPng, as the module hands it over.
using ScreenPngWriter = bool (*)(std::FILE* out, const Screen& screen, const PngTexts& texts,
                                 std::string& error);

}  // namespace displays::picture

extern "C" {
// The number of the interface the module was built with
// (module_interfaces::kPngInterface, a hash of the headers it shares with
// the program, cmake/module_interfaces.cmake): the program refuses a
// module built from other sources than its own.
int orbit_png_interface();
// The module's entry point: writeScreenPng itself.
displays::picture::ScreenPngWriter orbit_png_writer();
}
