// The 80 x 25 text grid: Shift JIS cells, the cursor, wrapping and scrolling.
//
// Rows 1 to 24 form the scrolling area; row 25 lies below it and never
// moves, so the status line written there stays put while the rows above
// scroll. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/sjis.h"

namespace console {

enum class CellKind : std::uint8_t {
  kSingle,  // a one-byte character (a blank in a cleared cell)
  kLead,    // the left half of a double-byte character
  kTrail,   // the right half of a double-byte character
};

struct Cell {
  std::uint8_t byte = ' ';
  CellKind kind = CellKind::kSingle;
  bool operator==(const Cell&) const = default;
};

class TextGrid {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kScrollRows = 24;  // rows 1 to 24 scroll

  TextGrid() { clear(); }

  // All rows blank, cursor at row 1, column 1.
  void clear();

  // Cursor position. The column may be kColumns + 1 after a character was
  // written into the last column: the next character then wraps.
  int row() const { return row_; }
  int column() const { return column_; }
  // Places the cursor; the caller checks the range (see Console::setCursor).
  void moveCursor(int row, int column) {
    row_ = row;
    column_ = column;
  }

  // Whether the cursor is shown: only while an entry is typed.
  bool cursorVisible() const { return cursorVisible_; }
  void showCursor(bool visible) { cursorVisible_ = visible; }

  // Writes one character at the cursor and moves the cursor right. A
  // character that would pass column 80 is preceded by a line end; a
  // double-byte character never straddles the last column.
  void writeChar(SjisChar c);
  // Writes a Shift JIS text character by character. A lead byte without a
  // valid trail byte is written as a one-byte character.
  void writeText(std::string_view sjis);

  // Cursor to column 1 of the next row; on rows 24 and 25 the scrolling
  // area moves up one row instead and the cursor goes to row 24, column 1.
  void lineEnd();

  // Puts a blank into one cell without moving the cursor (the half of a
  // double-byte character it belonged to is blanked too).
  void blankCell(int row, int column);

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  // How many times the scrolling area has moved up since the grid was made.
  std::uint64_t scrollCount() const { return scrollCount_; }

  // The bytes of one row, for tests and the transcript.
  std::string rowBytes(int row) const;

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void putCell(int row, int column, Cell cell);
  // `count` one-byte characters from the cursor, all on its row.
  void writeRun(const char* bytes, int count);
  void scrollUp();

  std::array<Cell, kRows * kColumns> cells_{};
  // Bit r-1 set: row r may hold something other than blanks. Rows 1 to 24
  // are blank once the status line has scrolled the questions away, and
  // scrolling blank rows onto blank rows need not move anything; the main
  // loop scrolls five times on every pass.
  std::uint32_t rowsInUse_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  std::uint64_t scrollCount_ = 0;
};

}  // namespace console
