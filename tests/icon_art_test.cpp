// SPDX-License-Identifier: MIT
// The icon's smaller sizes keep its lines one pixel wide and bright, in
// their own colour; its SVG holds exactly its pixels, run by run.
#include "tools/icon_art.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tools::IconPicture;

constexpr std::uint32_t W = 0xFFFFFF;  // white
constexpr std::uint32_t Y = 0xFFFF00;  // yellow
constexpr std::uint32_t C = 0x00FFFF;  // cyan

// A picture from rows of characters: '.' black, 'w', 'y', 'c'.
IconPicture pictureOf(const std::vector<std::string>& rows) {
  IconPicture p;
  p.size = static_cast<int>(rows.size());
  for (const std::string& row : rows) {
    for (const char ch : row) p.pixels.push_back(ch == 'w' ? W : ch == 'y' ? Y : ch == 'c' ? C : 0);
  }
  return p;
}

TEST(IconArt, ShrinkingKeepsLinesOnePixelWideInTheirColour) {
  struct Case {
    const char* name;
    std::vector<std::string> from;
    int to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a thin diagonal line by half",
       {"w.......", ".w......", "..w.....", "...w....", "....w...", ".....w..", "......w.",
        ".......w"},
       4,
       {"w...", ".w..", "..w.", "...w"}},
      {"one lit pixel lights its whole block",
       {"........", "........", "........", ".....y..", "........", "........", "........",
        "........"},
       2,
       {".y", ".."}},
      {"the most frequent colour of a block", {"wy..", "yy.c", "....", "...."}, 2, {"yc", ".."}},
      {"a tie goes to the colour seen first", {"cw", "wc"}, 1, {"c"}},
      // 6 to 4: blocks of 1.5 pixels, rounded outwards ([0, 2), [1, 3),
      // [3, 5), [4, 6)), so that a pixel a block edge cuts is seen by both
      // blocks.
      {"a size that does not divide evenly",
       {".w...w", ".w...w", ".w...w", ".w...w", ".w...w", ".w...w"},
       4,
       {"ww.w", "ww.w", "ww.w", "ww.w"}},
      {"the same size is the picture itself", {"w.", ".c"}, 2, {"w.", ".c"}},
      {"all black stays black", {"....", "....", "....", "...."}, 2, {"..", ".."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IconPicture shrunk = tools::shrinkIcon(pictureOf(c.from), c.to);
    EXPECT_EQ(shrunk.size, c.to);
    EXPECT_EQ(shrunk.pixels, pictureOf(c.expected).pixels);
  }
}

TEST(IconArt, TheSvgIsTheGroundAndEachColoursRuns) {
  const std::string svg = tools::iconSvg(pictureOf({"ww.y", "....", ".cc.", "wwww"}));
  EXPECT_EQ(
      svg,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\" viewBox=\"0 0 4 4\" "
      "shape-rendering=\"crispEdges\">\n"
      "<rect width=\"4\" height=\"4\" fill=\"#000000\"/>\n"
      "<path fill=\"#00FFFF\" d=\"M1 2h2v1h-2z\"/>\n"
      "<path fill=\"#FFFF00\" d=\"M3 0h1v1h-1z\"/>\n"
      "<path fill=\"#FFFFFF\" d=\"M0 0h2v1h-2zM0 3h4v1h-4z\"/>\n"
      "</svg>\n");
}

}  // namespace
