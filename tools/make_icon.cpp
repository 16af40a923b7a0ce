// make_icon: the programs' icon, made at build time by the programs' own
// main line and compositor. ORBFINE runs headless with a fixed launch for
// a fixed number of passes; the square of the frame around the Sun is the
// icon, written as a PNG (for the desktop) and as a C++ table (for the
// window):
//
//   make_icon ICON.png ICON_DATA.cpp [FRAME.png [LARGE_ICON.png]]
//
// FRAME.png, when given, receives the whole 640 x 400 frame; LARGE_ICON.png
// the icon at twice its size, each pixel a 2 x 2 block (the page's larger
// icon).
#include <cstdio>
#include <string>

#include "console/console.h"
#include "displays/none/answer_keyboard.h"
#include "displays/none/null_display.h"
#include "displays/picture/compositor.h"
#include "displays/window/icon.h"
#include "displays/picture/picture.h"
#include "sim/program.h"

namespace {

using displays::picture::kFrameWidth;
using displays::window::kIconSize;

// Passes until the body has gone round once in ORBFINE (about 230 days;
// 14 000 passes reach 220 days), so that the trail is closed.
constexpr unsigned long long kPasses = 20'000;

bool writePngFile(const char* path, const std::uint32_t* pixels, int width, int height) {
  std::FILE* out = std::fopen(path, "wb");
  std::string error;
  const bool ok = out != nullptr && displays::picture::writePng(out, pixels, width, height, error);
  if (out == nullptr || std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "make_icon: %s: %s\n", path,
                 out == nullptr ? "cannot open" : error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fputs("usage: make_icon ICON.png ICON_DATA.cpp [FRAME.png [LARGE_ICON.png]]\n", stderr);
    return 2;
  }
  // The launch: angle 0, speed 0.8, distance 1: an ellipse with the Sun
  // off its centre, which reads as an orbit even when small. The clock
  // never moves: no stop question comes.
  displays::none::AnswerKeyboard keys{"y", "10", "0", "0.8", "1"};
  displays::none::NullDisplay nothing;
  displays::none::PassLimit display(nothing, kPasses);
  console::StandingClock clock(console::roundedClockText(12, 0, 0, false));
  console::Console con(keys, display, false);
  sim::Program program(con, clock, sim::orbfineConfig());
  try {
    program.run();
    std::fputs("make_icon: the run ended before the orbit was drawn\n", stderr);
    return 1;
  } catch (const displays::none::PassesDone&) {
  }

  displays::picture::RgbFrame frame;
  displays::picture::compose(con.screen(), false, frame);
  // The square around the Sun, the plot's centre (320, 200).
  constexpr int kLeft = 320 - kIconSize / 2;
  constexpr int kTop = 200 - kIconSize / 2;
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(kIconSize) * kIconSize);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      icon[static_cast<std::size_t>(y) * kIconSize + x] =
          frame[static_cast<std::size_t>(kTop + y) * kFrameWidth + kLeft + x];
    }
  }

  if (!writePngFile(argv[1], icon.data(), kIconSize, kIconSize)) return 1;
  if (argc >= 4 && !writePngFile(argv[3], frame.data(), kFrameWidth, 400)) return 1;
  if (argc == 5) {
    constexpr int kLarge = 2 * kIconSize;
    std::vector<std::uint32_t> large(static_cast<std::size_t>(kLarge) * kLarge);
    for (int y = 0; y < kLarge; ++y) {
      for (int x = 0; x < kLarge; ++x) {
        large[static_cast<std::size_t>(y) * kLarge + x] =
            icon[static_cast<std::size_t>(y / 2) * kIconSize + x / 2];
      }
    }
    if (!writePngFile(argv[4], large.data(), kLarge, kLarge)) return 1;
  }

  std::FILE* data = std::fopen(argv[2], "w");
  if (data == nullptr) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fputs(
      "// Made by tools/make_icon.cpp at build time: do not edit.\n"
      "#include \"displays/window/icon.h\"\n\n"
      "namespace displays::window {\n\n"
      "const std::uint32_t kIconPixels[kIconSize * kIconSize] = {\n",
      data);
  for (std::size_t i = 0; i < icon.size(); ++i) {
    std::fprintf(data, "0x%06X,%s", icon[i], i % 12 == 11 ? "\n" : "");
  }
  std::fputs("\n};\n\n}  // namespace displays::window\n", data);
  if (std::fclose(data) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
