// SPDX-License-Identifier: MIT
// The terminal renderer: golden byte strings for small changes, and its
// output fed into a terminal emulator (libvterm) whose cells must show the
// grid, every character in its own columns.
#include "displays/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "pseudo_terminal.h"

namespace {

using console::Screen;
using console::SjisChar;
using console::SjisCodec;
using console::TextGrid;
using displays::terminal::CellFrame;
using displays::terminal::DisplayCell;
using displays::terminal::TerminalRenderer;

// Shift JIS of a UTF-8 text.
std::string sjis(std::string_view utf8) { return SjisCodec::instance().fromUtf8Text(utf8); }

void put(Screen& s, int row, int column, std::string_view sjisBytes) {
  s.text.moveCursor(row, column);
  s.text.writeText(sjisBytes);
}

// Control bytes shown so that a failing golden string can be read.
std::string visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\x1b') {
      out += "\\e";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// A terminal emulator larger than the grid, so that anything drawn beside
// or below the grid shows too.
class Vt : public testing_support::ScreenReader {
 public:
  static constexpr int kRows = 30;
  static constexpr int kColumns = 100;

  Vt() : ScreenReader(kRows, kColumns, false) {}

  // The character in a cell as UTF-8: "" for the right half of a wide one,
  // " " for an empty cell.
  std::string text(int row, int column) const { return textAt(row, column); }
  bool rightHalf(int row, int column) const { return cell(row, column).chars[0] == kRightHalf; }
  bool reverse(int row, int column) const { return cell(row, column).attrs.reverse != 0; }
};

// Checks that the emulator shows the grid: each character of the grid at
// its own column (a double-byte one drawn wide over both its columns, or
// drawn narrow with a blank beside it), bytes that are no character as a
// '?' in reverse video, nothing outside the grid.
void expectShowsGrid(const Vt& vt, const Screen& screen, const std::string& where) {
  const SjisCodec& codec = SjisCodec::instance();
  const TextGrid& g = screen.text;
  for (int r = 1; r <= TextGrid::kRows; ++r) {
    for (int c = 1; c <= TextGrid::kColumns; ++c) {
      const console::Cell& cell = g.at(r, c);
      const std::string at =
          where + " at row " + std::to_string(r) + " column " + std::to_string(c);
      if (cell.kind == console::CellKind::kLead && c < TextGrid::kColumns &&
          g.at(r, c + 1).kind == console::CellKind::kTrail) {
        const std::string_view u = codec.toUtf8(SjisChar{{cell.byte, g.at(r, c + 1).byte}, 2});
        if (u.empty()) {
          EXPECT_EQ("?", vt.text(r, c)) << at;
          EXPECT_TRUE(vt.reverse(r, c)) << at;
          EXPECT_EQ("?", vt.text(r, c + 1)) << at;
        } else {
          EXPECT_EQ(std::string(u), vt.text(r, c)) << at;
          EXPECT_FALSE(vt.reverse(r, c)) << at;
          if (vt.cell(r, c).width == 2) {
            EXPECT_TRUE(vt.rightHalf(r, c + 1)) << at;
          } else {
            EXPECT_EQ(" ", vt.text(r, c + 1)) << at;
          }
        }
        ++c;
        continue;
      }
      const std::string_view u =
          cell.kind == console::CellKind::kSingle ? codec.toUtf8(SjisChar{{cell.byte, 0}, 1}) : "";
      if (u.empty()) {
        EXPECT_EQ("?", vt.text(r, c)) << at;
        EXPECT_TRUE(vt.reverse(r, c)) << at;
      } else {
        EXPECT_EQ(std::string(u), vt.text(r, c)) << at;
        EXPECT_FALSE(vt.reverse(r, c)) << at;
        EXPECT_EQ(1, vt.cell(r, c).width) << at;
      }
    }
  }
  for (int r = 1; r <= Vt::kRows; ++r) {
    for (int c = 1; c <= Vt::kColumns; ++c) {
      if (r <= TextGrid::kRows && c <= TextGrid::kColumns) continue;
      EXPECT_EQ(" ", vt.text(r, c)) << where << " outside the grid at " << r << ", " << c;
    }
  }
  if (g.cursorVisible()) {
    EXPECT_TRUE(vt.cursorVisible()) << where;
    EXPECT_EQ(g.row(), vt.cursor().row) << where;
    EXPECT_EQ(std::min(g.column(), TextGrid::kColumns), vt.cursor().col) << where;
  } else {
    EXPECT_FALSE(vt.cursorVisible()) << where;
  }
}

// Renders the screen and feeds the bytes to the emulator; returns them.
std::string show(TerminalRenderer& renderer, Vt& vt, const Screen& screen) {
  std::string bytes = renderer.render(displays::terminal::composeFrame(screen));
  vt.feed(bytes);
  return bytes;
}

std::string sync(std::string_view body) {
  return "\x1b[?2026h" + std::string(body) + "\x1b[?2026l";
}

TEST(TerminalRenderer, FirstFrameClearsAndSendsEveryCell) {
  TerminalRenderer renderer;
  Screen screen;
  put(screen, 1, 1, "Hi");
  const std::string bytes = renderer.render(displays::terminal::composeFrame(screen));
  std::string expected =
      "\x1b[?25l\x1b[0m\x1b[2J\x1b[H"
      "\x1b[40;97mHi" +
      std::string(78, ' ');
  for (int r = 2; r <= 25; ++r)
    expected += "\x1b[" + std::to_string(r) + "H" + std::string(80, ' ');
  EXPECT_EQ(visible(sync(expected)), visible(bytes));
}

// Golden strings of the frame after a blank first frame.
TEST(TerminalRenderer, GoldenDiffs) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> change;
    std::string expected;  // inside the synchronized-output marks
  };
  const std::string boxLine = "\xe2\x94\x80";  // U+2500, ambiguous width
  const Case cases[] = {
      {"two letters", [](Screen& s) { put(s, 3, 5, "AB"); }, "\x1b[3;5HAB"},
      {"a cursor after them",
       [](Screen& s) {
         put(s, 3, 5, "AB");
         s.text.showCursor(true);
       },
       "\x1b[3;5HAB\x1b[?25h"},
      {"the cursor alone",
       [](Screen& s) {
         s.text.moveCursor(24, 1);
         s.text.showCursor(true);
       },
       "\x1b[24H\x1b[?25h"},
      {"a short gap is sent, not moved over", [](Screen& s) { put(s, 2, 1, "A  B"); },
       "\x1b[2HA  B"},
      {"a long gap is moved over", [](Screen& s) { put(s, 2, 1, "A    B"); }, "\x1b[2HA\x1b[4CB"},
      {"wide kana move the cursor by two", [](Screen& s) { put(s, 1, 1, sjis("ベクx")); },
       "\x1b[H\xe3\x83\x99\xe3\x82\xafx"},
      {"an ambiguous glyph is placed by moves", [](Screen& s) { put(s, 2, 1, sjis("─x")); },
       "\x1b[2;2H \x1b[2D" + boxLine + "\x1b[3Gx"},
      {"the last column",
       [](Screen& s) {
         put(s, 5, 80, "Z");
         put(s, 5, 1, "Y");
       },
       "\x1b[5HY\x1b[78CZ"},
      {"bytes that are no character",
       [](Screen& s) { put(s, 1, 1, std::string("\x07\x1b[2J", 5)); },
       "\x1b[7m\x1b[H??\x1b[27m[2J"},
      {"backslash and tilde", [](Screen& s) { put(s, 1, 1, "\\~"); }, "\x1b[H\\~"},
  };
  for (const Case& c : cases) {
    TerminalRenderer renderer;
    Screen screen;
    renderer.render(displays::terminal::composeFrame(screen));
    c.change(screen);
    EXPECT_EQ(visible(sync(c.expected)),
              visible(renderer.render(displays::terminal::composeFrame(screen))))
        << c.name;
  }
}

TEST(TerminalRenderer, NothingChangedSendsNothing) {
  TerminalRenderer renderer;
  Screen screen;
  put(screen, 4, 4, sjis("運動"));
  screen.text.showCursor(true);
  EXPECT_FALSE(renderer.render(displays::terminal::composeFrame(screen)).empty());
  EXPECT_EQ("", renderer.render(displays::terminal::composeFrame(screen)));
  screen.text.showCursor(false);
  EXPECT_EQ(visible(sync("\x1b[?25l")),
            visible(renderer.render(displays::terminal::composeFrame(screen))));
}

TEST(TerminalRenderer, ColourChangesOnlyWhenItDiffers) {
  TerminalRenderer renderer;
  CellFrame frame;
  renderer.render(frame);
  const std::string dot = "\xe2\xa0\x81";  // a braille dot, as the plane will draw
  frame.at(1, 1) = DisplayCell::narrow(dot, 5);
  frame.at(1, 2) = DisplayCell::narrow(dot, 5);
  frame.at(1, 3) = DisplayCell::narrow(dot, 2);
  frame.at(1, 4) = DisplayCell::narrow("x");
  EXPECT_EQ(visible(sync("\x1b[96m\x1b[H" + dot + dot + "\x1b[91m" + dot + "\x1b[97mx")),
            visible(renderer.render(frame)));
}

// On a light theme the terminal's default colours are black on white: the
// console's area must not use them. Every cell of the 80 x 25 area gets the
// black background (index 0) and a foreground of its own, text white (15);
// the rest of a larger terminal keeps the user's colours.
TEST(TerminalRenderer, TheConsoleAreaIsBlackWithItsOwnColours) {
  TerminalRenderer renderer;
  renderer.setTerminalSize(Vt::kRows, Vt::kColumns);
  Vt vt;
  Screen screen;
  put(screen, 1, 1, sjis("実行します (y/n)? "));
  put(screen, 3, 1, std::string("\x81", 1));    // a substitute, in reverse video
  screen.plane.drawLine(0, 100, 639, 100, 7);   // the axis, row 7
  screen.plane.drawCircle(320, 200, 40.0f, 6);  // the Sun's yellow
  screen.plane.drawLine(0, 300, 300, 300, 1);   // blue, row 19
  auto check = [&](const std::string& where) {
    for (int r = 1; r <= Vt::kRows; ++r) {
      for (int c = 1; c <= Vt::kColumns; ++c) {
        const VTermScreenCell cell = vt.cell(r, c);
        const std::string at = where + " at " + std::to_string(r) + ", " + std::to_string(c);
        if (r > TextGrid::kRows || c > TextGrid::kColumns) {
          EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << at;
          EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << at;
          continue;
        }
        if (vt.rightHalf(r, c)) continue;  // the wide glyph's own cell has its colours
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << at;
        EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << at;
        EXPECT_EQ(0, cell.bg.indexed.idx) << at;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << at;
        EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << at;
      }
    }
    // Text and the white axis bright white, the Sun bright yellow, the
    // blue line bright blue.
    EXPECT_EQ(15, vt.cell(1, 1).fg.indexed.idx) << where;
    EXPECT_EQ(15, vt.cell(7, 10).fg.indexed.idx) << where;
    EXPECT_EQ(11, vt.cell(13, 36).fg.indexed.idx) << where;
    EXPECT_EQ(12, vt.cell(19, 10).fg.indexed.idx) << where;
  };
  show(renderer, vt, screen);
  check("the first frame");
  put(screen, 1, 20, "y");
  screen.plane.drawLine(0, 0, 639, 0, 5);
  show(renderer, vt, screen);
  check("a changed frame");
  EXPECT_EQ(14, vt.cell(1, 40).fg.indexed.idx);
}

TEST(TerminalRenderer, HalfAWideGlyphInAFrameShowsAsASubstitute) {
  TerminalRenderer renderer;
  CellFrame frame;
  renderer.render(frame);
  DisplayCell wide = DisplayCell::narrow("\xe9\x81\x8b");  // 運
  wide.shape = DisplayCell::Shape::kWide;
  frame.at(1, 1) = wide;   // its covered column missing
  frame.at(1, 80) = wide;  // no room for it
  DisplayCell covered;
  covered.shape = DisplayCell::Shape::kCovered;
  frame.at(2, 1) = covered;  // covered by nothing
  EXPECT_EQ(visible(sync("\x1b[7m\x1b[H?\x1b[78C?\x1b[2H?")), visible(renderer.render(frame)));
}

TEST(TerminalRenderer, JapaneseTextInItsColumns) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 10, 60, sjis("運動ベクトルの角度。"));
  put(screen, 12, 60, sjis("春分点の方向"));
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "intro captions");
  EXPECT_EQ("運", vt.text(10, 60));
  EXPECT_EQ("。", vt.text(10, 78));
  EXPECT_TRUE(vt.rightHalf(10, 79));
}

TEST(TerminalRenderer, AmbiguousWidthKeepsTheRestOfTheRowInPlace) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  // Box drawing, the multiplication sign, Greek and Cyrillic: drawn narrow
  // by this emulator, wide by others.
  put(screen, 7, 1, sjis("A─B×CΑDЖE運F"));
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "ambiguous row");
  EXPECT_EQ("B", vt.text(7, 4));
  EXPECT_EQ("C", vt.text(7, 7));
  EXPECT_EQ("D", vt.text(7, 10));
  EXPECT_EQ("E", vt.text(7, 13));
  EXPECT_EQ("F", vt.text(7, 16));

  // The same row redrawn from a changed second frame.
  put(screen, 7, 1, sjis("Ж"));
  const std::string second = show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "ambiguous row changed");
  EXPECT_LT(second.size(), 40u) << visible(second);
}

TEST(TerminalRenderer, OverwrittenHalfOfADoubleByteCharacter) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 3, 1, sjis("運動の角度"));
  show(renderer, vt, screen);
  // One byte over the right half of 運, one over the left half of の: the
  // grid blanks the other halves.
  put(screen, 3, 2, "x");
  put(screen, 3, 5, "y");
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "halves overwritten");
  EXPECT_EQ(" ", vt.text(3, 1));
  EXPECT_EQ("x", vt.text(3, 2));
  EXPECT_EQ("動", vt.text(3, 3));
  EXPECT_EQ("y", vt.text(3, 5));
  EXPECT_EQ(" ", vt.text(3, 6));
  // A wide character moved one column right over the old ones.
  put(screen, 3, 6, sjis("角"));
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "shifted");
}

TEST(TerminalRenderer, SecondFrameSendsOnlyTheChange) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 25, 1, "12.5");
  put(screen, 25, 10, "days");
  put(screen, 25, 15, "accel:1/ 3.456789");
  const std::string first = show(renderer, vt, screen);
  put(screen, 25, 1, "12.6");
  put(screen, 25, 15, "accel:1/ 3.456788");
  const std::string second = show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "status line");
  EXPECT_GT(first.size(), 2000u);
  EXPECT_EQ(visible(sync("\x1b[4G6\x1b[26C8")), visible(second));
}

TEST(TerminalRenderer, InvalidBytesNeverReachTheTerminal) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  // A lone lead byte, controls, an escape sequence, unassigned codes
  // (single and double byte).
  put(screen, 2, 1,
      std::string("\x81 A\x07\x1b[31mB\x80\xa0\xfd\x85\x40"
                  "C\x7f",
                  17));
  const std::string bytes = show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "invalid bytes");
  EXPECT_EQ("A", vt.text(2, 3));
  EXPECT_EQ("B", vt.text(2, 10));
  EXPECT_EQ("C", vt.text(2, 16));
  // Of the controls only our own ESC goes out.
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || b == 0x1b) << "control byte " << int(b);
  }
  EXPECT_EQ(std::string::npos, bytes.find("\x1b[31m"));
}

TEST(TerminalRenderer, CursorShowsOnlyWhileAnEntryIsTyped) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 24, 1, "Stop by How minites 1~10 ? ");
  screen.text.showCursor(true);
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "entry");
  EXPECT_EQ(28, vt.cursor().col);

  // A full row leaves the grid's cursor past column 80: shown at 80.
  put(screen, 5, 1, std::string(80, 'w'));
  ASSERT_EQ(81, screen.text.column());
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "past the last column");

  screen.text.showCursor(false);
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "entry done");
}

TEST(TerminalRenderer, ResizeRepaintsEverything) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 1, 1, sjis("運動ベクトル"));
  show(renderer, vt, screen);
  renderer.setTerminalSize(30, 100);
  vt.feed("\x1b[HGARBAGE");  // what a terminal may do to its cells on a resize
  const std::string bytes = renderer.repaint();
  vt.feed(bytes);
  EXPECT_EQ(0u, bytes.find("\x1b[?2026h\x1b[?25l\x1b[0m\x1b[2J\x1b[H"));
  expectShowsGrid(vt, screen, "after a resize");
}

TEST(TerminalRenderer, TooSmallTerminalGetsANoticeOnce) {
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  put(screen, 1, 1, "picture");
  renderer.setTerminalSize(20, 70);
  const std::string notice = show(renderer, vt, screen);
  EXPECT_NE(std::string::npos, notice.find("80 x 25")) << visible(notice);
  EXPECT_NE(std::string::npos, notice.find("70 x 20")) << visible(notice);
  EXPECT_EQ(std::string::npos, notice.find("picture"));
  EXPECT_FALSE(vt.cursorVisible());
  put(screen, 2, 1, "more");
  EXPECT_EQ(
      "", renderer.render(displays::terminal::composeFrame(screen)));  // not sent again each frame

  // A notice narrower than the terminal.
  TerminalRenderer narrow;
  narrow.setTerminalSize(10, 12);
  const std::string lines = narrow.render(displays::terminal::composeFrame(screen));
  Vt small;
  small.feed(lines);
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(" ", small.text(r, 13)) << "row " << r;

  renderer.setTerminalSize(25, 80);
  show(renderer, vt, screen);
  expectShowsGrid(vt, screen, "large enough again");
}

// Random changes of all kinds, one frame after another: after each the
// emulator must show the grid.
TEST(TerminalRenderer, RandomChangesKeepTheTerminalInStep) {
  const std::string pieces[] = {
      "a",
      "Z",
      " ",
      "  ",
      "12.345",
      sjis("運"),
      sjis("ベクトル"),
      sjis("─"),
      sjis("×"),
      sjis("Α"),
      sjis("ｱ"),
      std::string("\x81", 1),
      std::string("\x85\x40", 2),
      std::string("\x1b", 1),
      std::string("\xf0\x40", 2),
  };
  std::mt19937 random(20240611);
  TerminalRenderer renderer;
  Vt vt;
  Screen screen;
  for (int frame = 0; frame < 300; ++frame) {
    const int writes = 1 + static_cast<int>(random() % 6);
    for (int w = 0; w < writes; ++w) {
      const int row = 1 + static_cast<int>(random() % 4);  // a few rows, many overlaps
      const int column = 1 + static_cast<int>(random() % 80);
      put(screen, row, column, pieces[random() % std::size(pieces)]);
    }
    screen.text.showCursor(random() % 2 == 0);
    show(renderer, vt, screen);
    expectShowsGrid(vt, screen, "frame " + std::to_string(frame));
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
