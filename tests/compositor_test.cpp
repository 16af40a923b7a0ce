// SPDX-License-Identifier: MIT
// The window's frame from fixtures of text and graphics: where glyphs land,
// how double-byte characters fill two cells, text over graphics, the
// palette and the cursor.
#include "displays/picture/compositor.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <ostream>
#include <string>

#include "console/sjis.h"
#include "displays/picture/font.h"

namespace displays::picture {
namespace {

using console::CellKind;
using console::isLeadByte;
using console::isTrailByte;
using console::sjis;
using console::SjisChar;
using console::SjisCodec;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

std::uint32_t pixel(const RgbFrame& f, int x, int y) {
  return f[static_cast<std::size_t>(y) * kFrameWidth + x];
}

// The frame as text, '#' for white, '.' otherwise, for a failure message.
std::string picture(const RgbFrame& f, int x0, int y0, int w, int h) {
  std::string s;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) s += pixel(f, x, y) == kWhite ? '#' : '.';
    s += '\n';
  }
  return s;
}

int countColour(const RgbFrame& f, std::uint32_t colour) {
  int n = 0;
  for (std::uint32_t p : f) n += p == colour;
  return n;
}

// A Screen is large (256 kB of plane); keep it off the stack.
std::unique_ptr<Screen> blankScreen() { return std::make_unique<Screen>(); }

void writeAt(Screen& s, int row, int column, const std::string& utf8) {
  s.text.moveCursor(row, column);
  s.text.writeText(sjis(utf8));
}

struct CellCase {
  int row;
  int column;
};
void PrintTo(const CellCase& c, std::ostream* os) {
  *os << "row " << c.row << ", column " << c.column;
}

class SingleGlyphPlacement : public ::testing::TestWithParam<CellCase> {};

TEST_P(SingleGlyphPlacement, CoversExactlyItsCell) {
  const auto [row, column] = GetParam();
  auto screen = blankScreen();
  writeAt(*screen, row, column, "R");  // not mirror-symmetric
  RgbFrame frame;
  compose(*screen, false, frame);

  const int x0 = 8 * (column - 1);
  const int y0 = 16 * (row - 1);
  const std::uint8_t* glyph = singleGlyph('R');
  int lit = 0;
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      const bool on = glyph[gy] & (0x80 >> gx);
      lit += on;
      EXPECT_EQ(pixel(frame, x0 + gx, y0 + gy), on ? kWhite : kBlack)
          << "at glyph pixel " << gx << "," << gy << "\n"
          << picture(frame, x0, y0, 8, 16);
    }
  }
  ASSERT_GT(lit, 10) << "the glyph of R is not blank";
  // Nothing outside the cell.
  EXPECT_EQ(countColour(frame, kWhite), lit);
}

INSTANTIATE_TEST_SUITE_P(Cells, SingleGlyphPlacement,
                         ::testing::Values(CellCase{1, 1}, CellCase{1, 80}, CellCase{13, 41},
                                           CellCase{25, 1}, CellCase{25, 80}),
                         [](const auto& info) {
                           return "row" + std::to_string(info.param.row) + "_column" +
                                  std::to_string(info.param.column);
                         });

TEST(Compositor, BlankGridOverBlankPlaneIsBlack) {
  auto screen = blankScreen();
  RgbFrame frame;
  compose(*screen, true, frame);
  ASSERT_EQ(frame.size(), 640u * 400u);
  EXPECT_EQ(countColour(frame, kBlack), 640 * 400);
}

TEST(Compositor, DoubleByteGlyphFillsTwoCells) {
  auto screen = blankScreen();
  writeAt(*screen, 3, 10, "漢");
  ASSERT_EQ(screen->text.at(3, 10).kind, CellKind::kLead);
  ASSERT_EQ(screen->text.at(3, 11).kind, CellKind::kTrail);
  RgbFrame frame;
  compose(*screen, false, frame);

  const int x0 = 8 * 9;
  const int y0 = 16 * 2;
  const std::uint16_t* glyph =
      doubleGlyph(screen->text.at(3, 10).byte, screen->text.at(3, 11).byte);
  ASSERT_NE(glyph, nullptr);
  int lit = 0;
  int litRightHalf = 0;
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 16; ++gx) {
      const bool on = glyph[gy] & (0x8000 >> gx);
      lit += on;
      if (on && gx >= 8) ++litRightHalf;
      EXPECT_EQ(pixel(frame, x0 + gx, y0 + gy), on ? kWhite : kBlack)
          << "at glyph pixel " << gx << "," << gy << "\n"
          << picture(frame, x0, y0, 16, 16);
    }
  }
  EXPECT_GT(litRightHalf, 10) << "the right half lies in the second cell\n"
                              << picture(frame, x0, y0, 16, 16);
  EXPECT_EQ(countColour(frame, kWhite), lit);
}

// Columns of a 16-pixel glyph that hold any lit pixel, as a bit mask.
unsigned litColumns(const std::uint16_t* glyph) {
  unsigned mask = 0;
  for (int gy = 0; gy < 16; ++gy) mask |= glyph[gy];
  return mask;
}

TEST(Font, NarrowUnifontGlyphOfADoubleByteCharacterIsCentred) {
  // × (0x817E) and Greek alpha (0x83BF) are 8 pixels wide in Unifont.
  for (const char* utf8 : {"×", "α"}) {
    const SjisChar c = SjisCodec::instance().fromUtf8(utf8);
    ASSERT_EQ(c.length, 2) << utf8;
    const std::uint16_t* glyph = doubleGlyph(c.bytes[0], c.bytes[1]);
    ASSERT_NE(glyph, nullptr) << utf8;
    const unsigned mask = litColumns(glyph);
    EXPECT_NE(mask, 0u) << utf8;
    // The 8 source columns sit in columns 4 to 11: none in the outer four.
    EXPECT_EQ(mask & 0xF00Fu, 0u) << utf8 << " mask " << std::hex << mask;
  }
}

TEST(Font, BoxDrawingLinesReachBothEdgesSoNeighboursJoin) {
  // ─ (U+2500) and ┼ (U+253C): a horizontal stroke across the whole cell.
  for (const char* utf8 : {"─", "┼"}) {
    const SjisChar c = SjisCodec::instance().fromUtf8(utf8);
    ASSERT_EQ(c.length, 2) << utf8;
    const std::uint16_t* glyph = doubleGlyph(c.bytes[0], c.bytes[1]);
    ASSERT_NE(glyph, nullptr) << utf8;
    bool fullRow = false;
    for (int gy = 0; gy < 16; ++gy) fullRow |= glyph[gy] == 0xFFFF;
    EXPECT_TRUE(fullRow) << utf8;
  }
}

TEST(Font, EveryCharacterOutsideTheUserAreaHasAGlyph) {
  int withGlyph = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(static_cast<std::uint8_t>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isTrailByte(static_cast<std::uint8_t>(trail))) continue;
      const SjisChar c{{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)}, 2};
      const bool isChar = !SjisCodec::instance().toUtf8(c).empty();
      const bool userArea = lead >= 0xF0 && lead <= 0xF9;
      const std::uint16_t* glyph =
          doubleGlyph(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      if (isChar && !userArea) {
        EXPECT_NE(glyph, nullptr) << std::hex << lead << trail;
      }
      if (!isChar) {
        EXPECT_EQ(glyph, nullptr) << std::hex << lead << trail;
      }
      withGlyph += glyph != nullptr;
    }
  }
  EXPECT_GT(withGlyph, 7000);
  // Half-width katakana are 8 x 16 one-byte glyphs.
  const std::uint8_t* ka = singleGlyph(0xB6);  // ｶ
  int lit = 0;
  for (int gy = 0; gy < 16; ++gy) lit += std::popcount(static_cast<unsigned>(ka[gy]));
  EXPECT_GT(lit, 5);
}

TEST(Compositor, TextIsWhiteOverTheGraphicsWhichShowBetweenItsPixels) {
  auto screen = blankScreen();
  // A red block under cell (5, 7) and a little beyond.
  for (int y = 60; y < 90; ++y)
    screen->plane.drawLine(40, static_cast<float>(y), 70, static_cast<float>(y), 2);
  writeAt(*screen, 5, 7, "W");
  RgbFrame frame;
  compose(*screen, false, frame);
  const int x0 = 48;
  const int y0 = 64;
  const std::uint8_t* glyph = singleGlyph('W');
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      const bool on = glyph[gy] & (0x80 >> gx);
      EXPECT_EQ(pixel(frame, x0 + gx, y0 + gy), on ? kWhite : 0xFF0000u)
          << gx << "," << gy << "\n"
          << picture(frame, x0, y0, 8, 16);
    }
  }
  EXPECT_EQ(pixel(frame, 40, 60), 0xFF0000u);
  EXPECT_EQ(pixel(frame, 71, 60), kBlack);
}

TEST(Compositor, PaletteIsTheMachinesDigitalRgb) {
  struct {
    std::uint8_t colour;
    std::uint32_t rgb;
  } const cases[] = {
      {0, 0x000000}, {1, 0x0000FF}, {2, 0xFF0000}, {3, 0xFF00FF},
      {4, 0x00FF00}, {5, 0x00FFFF}, {6, 0xFFFF00}, {7, 0xFFFFFF},
  };
  auto screen = blankScreen();
  for (const auto& c : cases)
    screen->plane.drawLine(10.0f * c.colour, 300, 10.0f * c.colour, 300, c.colour);
  RgbFrame frame;
  compose(*screen, false, frame);
  for (const auto& c : cases) {
    EXPECT_EQ(pixel(frame, 10 * c.colour, 300), c.rgb) << "colour " << int(c.colour);
  }
}

TEST(Compositor, CursorIsAnUnderlineOnlyWhenShownAndLit) {
  struct {
    bool visible;
    bool blinkOn;
    bool drawn;
  } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    auto screen = blankScreen();
    screen->text.moveCursor(7, 20);
    screen->text.showCursor(c.visible);
    RgbFrame frame;
    compose(*screen, c.blinkOn, frame);
    const int x0 = 8 * 19;
    const int y0 = 16 * 6;
    const int expectedWhite = c.drawn ? 16 : 0;
    EXPECT_EQ(countColour(frame, kWhite), expectedWhite) << c.visible << c.blinkOn;
    if (c.drawn) {
      for (int gx = 0; gx < 8; ++gx) {
        EXPECT_EQ(pixel(frame, x0 + gx, y0 + 14), kWhite);
        EXPECT_EQ(pixel(frame, x0 + gx, y0 + 15), kWhite);
      }
    }
  }
}

}  // namespace
}  // namespace displays::picture
