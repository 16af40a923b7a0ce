// SPDX-License-Identifier: MIT
#include "displays/braille.h"

#include <gtest/gtest.h>

#include "console/screen_text.h"
#include "console/sjis.h"
#include "displays/terminal/terminal_renderer.h"
#include "displays/transcript/transcript_display.h"

namespace {

using console::Plane;
using displays::brailleOfCell;

char32_t codePoint(const displays::BrailleCell& c) { return 0x2800 + c.dots; }

TEST(Braille, OnePixelLightsTheDotOfItsBlock) {
  struct Case {
    int x, y;
    int row, column;
    std::uint8_t dots;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0x01},  {3, 3, 1, 1, 0x01},  {4, 0, 1, 1, 0x08},       {0, 4, 1, 1, 0x02},
      {7, 7, 1, 1, 0x10},  {1, 9, 1, 1, 0x04},  {6, 10, 1, 1, 0x20},      {0, 15, 1, 1, 0x40},
      {7, 15, 1, 1, 0x80}, {8, 16, 2, 2, 0x01}, {639, 399, 25, 80, 0x80}, {320, 200, 13, 41, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Plane p;
    p.drawLine(c.x, c.y, c.x, c.y, 3);
    const auto cell = brailleOfCell(p, c.row, c.column);
    EXPECT_EQ(cell.dots, c.dots);
    EXPECT_EQ(cell.colour, 3);
    // Its neighbours stay dark.
    if (c.column < 80) {
      EXPECT_EQ(brailleOfCell(p, c.row, c.column + 1).dots, 0);
    }
    if (c.row < 25) {
      EXPECT_EQ(brailleOfCell(p, c.row + 1, c.column).dots, 0);
    }
  }
}

TEST(Braille, UnicodeFormAndAFullCell) {
  Plane p;
  for (int y = 0; y < 16; ++y) p.drawLine(0, y, 7, y, 7);
  const auto cell = brailleOfCell(p, 1, 1);
  EXPECT_EQ(cell.dots, 0xFF);
  EXPECT_EQ(cell.text(), "\u28FF");
  EXPECT_EQ(codePoint(cell), U'\u28FF');
  p.clear();
  p.drawLine(0, 0, 0, 0, 1);
  EXPECT_EQ(brailleOfCell(p, 1, 1).text(), "\u2801");
  EXPECT_EQ(brailleOfCell(p, 1, 2).dots, 0);
}

TEST(Braille, TheCellTakesItsMostFrequentColour) {
  Plane p;
  p.drawLine(0, 0, 7, 0, 2);  // 8 pixels of red
  p.drawLine(0, 5, 2, 5, 5);  // 3 of cyan
  EXPECT_EQ(brailleOfCell(p, 1, 1).colour, 2);
  p.drawLine(0, 9, 7, 9, 5);  // 8 more of cyan: 11
  EXPECT_EQ(brailleOfCell(p, 1, 1).colour, 5);
  for (std::uint8_t colour = 1; colour <= 7; ++colour) {
    SCOPED_TRACE(colour);
    Plane q;
    q.drawCircle(12, 8, 3, colour);
    EXPECT_EQ(brailleOfCell(q, 1, 2).colour, colour);
  }
}

TEST(Braille, TerminalShowsGraphicsInBlankCellsAndTextOverThem) {
  console::Screen screen;
  for (int y = 16; y < 32; ++y) screen.plane.drawLine(0, y, 23, y, 6);  // row 2, columns 1-3
  screen.text.moveCursor(2, 2);
  screen.text.writeText("A");
  const displays::terminal::CellFrame frame = displays::terminal::composeFrame(screen);
  EXPECT_EQ(frame.at(2, 1).text(), "\u28FF");
  EXPECT_EQ(frame.at(2, 1).colour, 6);
  EXPECT_EQ(frame.at(2, 2).text(), "A");  // text over the graphics
  EXPECT_EQ(frame.at(2, 2).colour, displays::terminal::DisplayCell::kDefaultColour);
  EXPECT_EQ(frame.at(2, 3).text(), "\u28FF");
  EXPECT_EQ(frame.at(2, 4).text(), " ");
  EXPECT_EQ(frame.at(1, 1).text(), " ");
}

TEST(Braille, RendererSendsTheMachineColourAsAnsi) {
  // The machine numbers its colours differently from ANSI: 1 blue is ANSI
  // 94 (bright blue), 2 red 91, 3 magenta 95, 4 green 92, 5 cyan 96, 6
  // yellow 93, 7 white 97, each on the black background (40) that the
  // first cell sets.
  const int ansi[8] = {0, 94, 91, 95, 92, 96, 93, 97};
  for (std::uint8_t colour = 1; colour <= 7; ++colour) {
    SCOPED_TRACE(colour);
    console::Screen screen;
    screen.plane.drawLine(0, 0, 0, 0, colour);
    displays::terminal::TerminalRenderer renderer;
    const std::string bytes = renderer.render(displays::terminal::composeFrame(screen));
    EXPECT_NE(bytes.find("\x1b[40;" + std::to_string(ansi[colour]) + "m\u2801"), std::string::npos)
        << bytes;
  }
}

TEST(Braille, TranscriptShowsGraphicsWithoutColour) {
  console::Screen screen;
  screen.plane.drawLine(0, 0, 15, 0, 5);  // row 1, columns 1 and 2, top dots
  screen.text.moveCursor(1, 4);
  screen.text.writeText(console::sjis("角"));
  const std::string frame = displays::transcript::transcriptFrame(screen);
  EXPECT_EQ(frame, std::string(displays::transcript::kTranscriptSeparator) + "\n\u2809\u2809 角\n" +
                       std::string(24, '\n'));
  EXPECT_EQ(frame.find('\x1b'), std::string::npos);
}

}  // namespace
