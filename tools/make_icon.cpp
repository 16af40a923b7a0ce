// SPDX-License-Identifier: MIT
// make_icon: the programs' icon, made at build time by the programs' own
// main line and compositor. ORBFINE runs headless with a fixed launch for
// a fixed number of passes; the square of the frame around the Sun is the
// icon, written as a C++ table (for the window) and as a desktop icon
// theme's folders: PNG files from 16 to 256 pixels square and an SVG of
// the same pixels (tools/icon_art.h):
//
//   make_icon ICON_DATA.cpp ICON_FOLDER [FRAME.png]
//
// ICON_FOLDER receives NxN/apps/orbfine.png for each size and
// scalable/apps/orbfine.svg. FRAME.png, when given, receives the whole
// 640 x 400 frame.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "console/console.h"
#include "displays/none/answer_keyboard.h"
#include "displays/none/null_display.h"
#include "displays/picture/compositor.h"
#include "displays/picture/picture.h"
#include "displays/window/icon.h"
#include "sim/program.h"
#include "tools/icon_art.h"

namespace {

using displays::picture::kFrameWidth;
using displays::window::kIconSize;

// The sizes of the PNG icons, those of the desktop's icon theme.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
static_assert(kIconSizes[std::size(kIconSizes) - 1] == kIconSize);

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
  if (argc != 3 && argc != 4) {
    std::fputs("usage: make_icon ICON_DATA.cpp ICON_FOLDER [FRAME.png]\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[2];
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

  const tools::IconPicture picture{kIconSize, icon};
  for (const int size : kIconSizes) {
    const std::filesystem::path apps =
        folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(apps, ec);
    const tools::IconPicture shrunk = tools::shrinkIcon(picture, size);
    if (!writePngFile((apps / "orbfine.png").c_str(), shrunk.pixels.data(), size, size)) return 1;
  }
  {
    const std::filesystem::path scalable = folder / "scalable" / "apps";
    std::error_code ec;
    std::filesystem::create_directories(scalable, ec);
    const std::string svg = tools::iconSvg(picture);
    std::FILE* out = std::fopen((scalable / "orbfine.svg").c_str(), "w");
    if (out == nullptr || std::fwrite(svg.data(), 1, svg.size(), out) != svg.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", (scalable / "orbfine.svg").c_str());
      return 1;
    }
  }
  if (argc == 4 && !writePngFile(argv[3], frame.data(), kFrameWidth, 400)) return 1;

  const char* dataPath = argv[1];
  std::FILE* data = std::fopen(dataPath, "w");
  if (data == nullptr) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", dataPath);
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
    std::fprintf(stderr, "make_icon: cannot write %s\n", dataPath);
    return 1;
  }
  return 0;
}
