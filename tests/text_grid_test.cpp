// SPDX-License-Identifier: MIT
#include "console/text_grid.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/console.h"
#include "console/screen_text.h"
#include "console/sjis.h"
#include "fakes.h"

namespace {

using console::CellKind;
using console::LineEnd;
using console::TextGrid;

std::string row(const TextGrid& g, int r) { return console::rowText(g, r); }

TEST(TextGrid, CharacterPastColumn80IsPrecededByALineEnd) {
  TextGrid g;
  g.writeText(std::string(80, 'a'));
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.column(), 81);  // pending: nothing wrapped yet
  g.writeText("b");
  EXPECT_EQ(row(g, 1), std::string(80, 'a'));
  EXPECT_EQ(row(g, 2), "b");
  EXPECT_EQ(g.row(), 2);
  EXPECT_EQ(g.column(), 2);
}

TEST(TextGrid, LineEndAfterAFullRowMovesOneRowOnly) {
  TextGrid g;
  g.writeText(std::string(80, 'a'));
  g.lineEnd();
  g.writeText("b");
  EXPECT_EQ(row(g, 2), "b");
  EXPECT_EQ(row(g, 3), "");
}

TEST(TextGrid, DoubleByteCharacterNeverStraddlesTheLastColumn) {
  TextGrid g;
  g.writeText(std::string(79, '.'));
  g.writeText(console::sjis("角"));
  EXPECT_EQ(row(g, 1), std::string(79, '.'));
  EXPECT_EQ(g.at(1, 80).byte, ' ');
  EXPECT_EQ(row(g, 2), "角");
  EXPECT_EQ(g.at(2, 1).kind, CellKind::kLead);
  EXPECT_EQ(g.at(2, 2).kind, CellKind::kTrail);
  EXPECT_EQ(g.column(), 3);
}

TEST(TextGrid, LineEndOnRows24And25ScrollsRows1To24Only) {
  for (int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    TextGrid g;
    for (int r = 1; r <= 25; ++r) {
      g.moveCursor(r, 1);
      g.writeText("row" + std::to_string(r));
    }
    g.moveCursor(startRow, 10);
    g.lineEnd();
    EXPECT_EQ(g.row(), 24);
    EXPECT_EQ(g.column(), 1);
    EXPECT_EQ(row(g, 1), "row2");  // row 1 lost
    EXPECT_EQ(row(g, 23), "row24");
    EXPECT_EQ(row(g, 24), "");       // blank
    EXPECT_EQ(row(g, 25), "row25");  // never moves
    EXPECT_EQ(g.scrollCount(), 1u);
  }
}

TEST(TextGrid, ScrollingKeepsTrackOfWhichRowsHoldText) {
  // Blank rows scroll without being moved; a row with text must still move
  // after any number of scrolls over blank rows.
  TextGrid g;
  g.moveCursor(25, 1);
  g.writeText("status");
  for (int i = 0; i < 30; ++i) g.lineEnd();  // all blank above row 25
  EXPECT_EQ(g.scrollCount(), 30u);
  g.moveCursor(3, 1);
  g.writeText("three");
  g.moveCursor(24, 1);
  g.writeText("last");
  g.lineEnd();
  EXPECT_EQ(row(g, 2), "three");
  EXPECT_EQ(row(g, 23), "last");
  EXPECT_EQ(row(g, 24), "");
  g.lineEnd();
  g.lineEnd();
  EXPECT_EQ(row(g, 1), "");  // "three" left the top
  EXPECT_EQ(row(g, 21), "last");
  for (int i = 0; i < 21; ++i) g.lineEnd();
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(row(g, r), "") << r;
  EXPECT_EQ(row(g, 25), "status");
}

TEST(TextGrid, LineEndAboveRow24MovesDown) {
  TextGrid g;
  g.moveCursor(5, 30);
  g.lineEnd();
  EXPECT_EQ(g.row(), 6);
  EXPECT_EQ(g.column(), 1);
  EXPECT_EQ(g.scrollCount(), 0u);
}

TEST(TextGrid, WrappingOnRow25ScrollsAndContinuesOnRow24) {
  // As the status line does once the inverse step needs 14 characters.
  TextGrid g;
  g.moveCursor(25, 79);
  g.writeText("day");
  EXPECT_EQ(g.at(25, 79).byte, 'd');
  EXPECT_EQ(g.at(25, 80).byte, 'a');
  EXPECT_EQ(row(g, 24), "y");
  EXPECT_EQ(g.row(), 24);
  EXPECT_EQ(g.column(), 2);
}

TEST(TextGrid, OverwritingHalfADoubleByteCharacterBlanksTheOtherHalf) {
  struct Case {
    int column;
    std::string expect;
  };
  for (const Case& c : {Case{1, "x い"}, Case{2, " xい"}}) {
    SCOPED_TRACE(c.column);
    TextGrid g;
    g.writeText(console::sjis("あい"));
    g.moveCursor(1, c.column);
    g.writeText("x");
    EXPECT_EQ(row(g, 1), c.expect);
    EXPECT_EQ(g.at(1, 3).kind, CellKind::kLead);
  }
}

TEST(TextGrid, ARunOfTextOverDoubleByteCharactersBlanksTheHalvesItCuts) {
  struct Case {
    int column;
    const char* text;
    std::string expect;
  };
  const Case cases[] = {
      {2, "xyz", " xyzう"},  // cuts あ at its start
      {3, "ab", "あabう"},   // covers い whole
      {4, "pq", "あ pq"},    // cuts い at its end and う at its start
      {5, "q", "あいq"},     // cuts う at its end: its trail is blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextGrid g;
    g.writeText(console::sjis("あいう"));
    g.moveCursor(1, c.column);
    g.writeText(c.text);
    EXPECT_EQ(row(g, 1), c.expect);
    for (int col = 1; col < 80; ++col) {
      const bool lead = g.at(1, col).kind == CellKind::kLead;
      const bool trailNext = g.at(1, col + 1).kind == CellKind::kTrail;
      EXPECT_EQ(lead, trailNext) << "column " << col;
    }
  }
}

TEST(TextGrid, ClearBlanksEveryRowAndHomesTheCursor) {
  TextGrid g;
  g.moveCursor(25, 5);
  g.writeText("status");
  g.clear();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(g, r), "");
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.column(), 1);
}

// Owes the grid an "X" in the last cell and three line ends there; counts
// how often it was asked to write them.
class OwedX final : public TextGrid::DeferredWriter {
 public:
  void writeInto(TextGrid& grid) override {
    ++writes;
    grid.moveCursor(25, 80);
    grid.writeText("X");
    grid.blankLineEnds(3);
  }
  int writes = 0;
};

TEST(TextGrid, EveryReadAndWriteSettlesWhatWasPutOffFirst) {
  struct Case {
    const char* name;
    std::function<void(TextGrid&)> use;
    std::function<void(const TextGrid&)> check;  // on the grid after use
  };
  auto hasX = [](const TextGrid& g) { EXPECT_EQ(g.at(25, 80).byte, 'X'); };
  const Case cases[] = {
      {"at", [](TextGrid& g) { EXPECT_EQ(g.at(25, 80).byte, 'X'); }, hasX},
      {"rowBytes", [](TextGrid& g) { EXPECT_EQ(g.rowBytes(25).back(), 'X'); }, hasX},
      {"row", [](TextGrid& g) { EXPECT_EQ(g.row(), 24); }, hasX},
      {"column", [](TextGrid& g) { EXPECT_EQ(g.column(), 1); }, hasX},
      {"scrollCount", [](TextGrid& g) { EXPECT_EQ(g.scrollCount(), 3u); }, hasX},
      {"cursorVisible", [](TextGrid& g) { EXPECT_FALSE(g.cursorVisible()); }, hasX},
      {"a copy", [](TextGrid& g) { EXPECT_EQ(TextGrid(g).at(25, 80).byte, 'X'); }, hasX},
      {"an assignment",
       [](TextGrid& g) {
         TextGrid copy;
         copy = g;
         EXPECT_EQ(copy.at(25, 80).byte, 'X');
       },
       hasX},
      // Writes come after what was put off, from where it left the cursor.
      {"writeText", [](TextGrid& g) { g.writeText("ab"); },
       [](const TextGrid& g) {
         EXPECT_EQ(row(g, 24), "ab");
         EXPECT_EQ(g.at(25, 80).byte, 'X');
       }},
      {"writeChar",
       [](TextGrid& g) {
         g.writeChar(console::SjisChar{{'c', 0}, 1});
       },
       [](const TextGrid& g) { EXPECT_EQ(row(g, 24), "c"); }},
      {"lineEnd", [](TextGrid& g) { g.lineEnd(); },
       [](const TextGrid& g) { EXPECT_EQ(g.scrollCount(), 4u); }},
      {"blankLineEnds", [](TextGrid& g) { g.blankLineEnds(2); },
       [](const TextGrid& g) { EXPECT_EQ(g.scrollCount(), 5u); }},
      {"moveCursor", [](TextGrid& g) { g.moveCursor(3, 4); },
       [](const TextGrid& g) {
         EXPECT_EQ(g.row(), 3);
         EXPECT_EQ(g.column(), 4);
       }},
      {"showCursor", [](TextGrid& g) { g.showCursor(true); }, hasX},
      {"blankCell", [](TextGrid& g) { g.blankCell(25, 80); },
       [](const TextGrid& g) { EXPECT_EQ(g.at(25, 80).byte, ' '); }},
      {"clear", [](TextGrid& g) { g.clear(); },
       [](const TextGrid& g) {
         EXPECT_EQ(g.at(25, 80).byte, ' ');
         EXPECT_EQ(g.row(), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwedX writer;
    TextGrid g;
    g.defer(writer);
    EXPECT_TRUE(g.owedBy(writer));
    c.use(g);
    EXPECT_EQ(writer.writes, 1);
    EXPECT_FALSE(g.owedBy(writer));
    c.check(g);
    EXPECT_EQ(writer.writes, 1);  // settled once, not again
  }
}

TEST(TextGrid, APutOffWriterIsSettledByAnotherAndByTheGridsEnd) {
  OwedX first;
  OwedX second;
  {
    TextGrid g;
    g.defer(first);
    g.defer(first);  // the same writer owing more: nothing written yet
    EXPECT_EQ(first.writes, 0);
    EXPECT_TRUE(g.onlyLastRowInUse());  // asked without settling
    EXPECT_EQ(first.writes, 0);
    g.defer(second);
    EXPECT_EQ(first.writes, 1);
    EXPECT_EQ(second.writes, 0);
  }
  EXPECT_EQ(second.writes, 1);
}

TEST(TextGrid, OnlyTheLastRowInUseWhileTheScrollingRowsAreBlank) {
  TextGrid g;
  EXPECT_TRUE(g.onlyLastRowInUse());
  g.moveCursor(25, 1);
  g.writeText("status");
  EXPECT_TRUE(g.onlyLastRowInUse());
  g.moveCursor(3, 1);
  g.writeText("question");
  EXPECT_FALSE(g.onlyLastRowInUse());
  g.moveCursor(24, 1);
  g.lineEnd();
  g.lineEnd();
  EXPECT_EQ(row(g, 1), "question");
  EXPECT_FALSE(g.onlyLastRowInUse());
  g.lineEnd();
  EXPECT_TRUE(g.onlyLastRowInUse());
  // A double-byte character on the last row: a one-byte text over half of
  // it blanks the other half, which the row's cells alone do not tell.
  g.moveCursor(25, 40);
  g.writeText(console::sjis("日"));
  EXPECT_FALSE(g.onlyLastRowInUse());
  g.clear();
  EXPECT_TRUE(g.onlyLastRowInUse());
}

TEST(TextGrid, BlankLineEndsCountAsLineEndsOnTheLastRows) {
  for (bool rowsInUse : {false, true}) {
    SCOPED_TRACE(rowsInUse);
    TextGrid counted;
    TextGrid given;
    for (TextGrid* g : {&counted, &given}) {
      if (rowsInUse) {
        g->moveCursor(20, 1);
        g->writeText("text");
      }
      g->moveCursor(25, 7);
    }
    counted.blankLineEnds(30);
    for (int i = 0; i < 30; ++i) given.lineEnd();
    EXPECT_EQ(counted.scrollCount(), given.scrollCount());
    EXPECT_EQ(counted.row(), given.row());
    EXPECT_EQ(counted.column(), given.column());
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(counted, r), row(given, r));
    EXPECT_TRUE(counted.onlyLastRowInUse());
  }
}

class ConsoleOutput : public ::testing::Test {
 protected:
  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingDisplay display;
  console::Console con{keys, display, false};
};

TEST_F(ConsoleOutput, SetCursorOffTheGridRaisesError5) {
  struct Case {
    int row, column;
    bool fails;
  };
  const Case cases[] = {{0, 1, true},   {26, 1, true}, {1, 0, true},   {1, 81, true},
                        {-3, -3, true}, {1, 1, false}, {25, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    if (c.fails) {
      try {
        con.setCursor(c.row, c.column);
        ADD_FAILURE() << "no error";
      } catch (const console::NumberedError& e) {
        EXPECT_EQ(e.number, 5);
      }
    } else {
      con.setCursor(c.row, c.column);
      EXPECT_EQ(con.screen().text.row(), c.row);
      EXPECT_EQ(con.screen().text.column(), c.column);
    }
  }
}

TEST_F(ConsoleOutput, PrintsWithAndWithoutALineEnd) {
  con.printText("accel:1/", LineEnd::kNo);
  con.printNumber(1234.5678901234567, LineEnd::kYes);
  con.printNumber(0.5f, LineEnd::kNo);
  con.printText("days", LineEnd::kNo);
  EXPECT_EQ(row(con.screen().text, 1), "accel:1/ 1234.567890123457");
  EXPECT_EQ(row(con.screen().text, 2), " .5 days");
  EXPECT_EQ(con.screen().text.row(), 2);
  EXPECT_EQ(con.screen().text.column(), 9);
}

}  // namespace
