// SPDX-License-Identifier: MIT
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

  // Writes that were put off because nobody looked: the status line is
  // written on every pass of the main loop, a few million times a second,
  // and seen some sixty times a second. The writer makes them, exactly as they would
  // have been made one by one, when the grid next settles.
  class DeferredWriter {
   public:
    // Makes every write put off so far. The grid has already forgotten the
    // writer, so the writes go in as any others.
    virtual void writeInto(TextGrid& grid) = 0;

   protected:
    ~DeferredWriter() = default;
  };

  TextGrid() { clear(); }
  // A copy shows the grid as it stands, with everything put off written.
  TextGrid(const TextGrid& other);
  TextGrid& operator=(const TextGrid& other);
  ~TextGrid() { settle(); }

  // `writer` owes this grid writes from now on, until the grid settles. A
  // writer already owing is settled first.
  void defer(DeferredWriter& writer) {
    if (deferred_ != &writer) settle();
    deferred_ = &writer;
  }
  // Whether `writer` owes this grid writes.
  bool owedBy(const DeferredWriter& writer) const { return deferred_ == &writer; }
  // Has the writer that owes writes make them. Every read and every write
  // of the grid settles first, so that nothing ever sees the grid without
  // what was put off: the displays, the line input and the transcript need
  // not know about it.
  void settle() const {
    if (deferred_ != nullptr) [[unlikely]] {
      settleNow();
    }
  }

  // All rows blank, cursor at row 1, column 1.
  void clear();

  // Cursor position. The column may be kColumns + 1 after a character was
  // written into the last column: the next character then wraps.
  int row() const {
    settle();
    return row_;
  }
  int column() const {
    settle();
    return column_;
  }
  // Places the cursor; the caller checks the range (see Console::setCursor).
  void moveCursor(int row, int column) {
    settle();
    row_ = row;
    column_ = column;
  }

  // Whether the cursor is shown: only while an entry is typed.
  bool cursorVisible() const {
    settle();
    return cursorVisible_;
  }
  void showCursor(bool visible) {
    settle();
    cursorVisible_ = visible;
  }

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

  const Cell& at(int row, int column) const {
    settle();
    return cells_[index(row, column)];
  }

  // How many times the scrolling area has moved up since the grid was made.
  std::uint64_t scrollCount() const {
    settle();
    return scrollCount_;
  }

  // The bytes of one row, for tests and the transcript.
  std::string rowBytes(int row) const;

  // Whether the scrolling rows are all blank and the last row holds no
  // double-byte character. Then one-byte text written within the last row
  // and line ends given there change nothing but that row's cells, the
  // cursor and the scroll count. Asked without settling: a writer may put
  // off only writes that keep it true.
  bool onlyLastRowInUse() const { return (rowsInUse_ & kScrollArea) == 0 && !lastRowDoubleByte_; }
  // `count` line ends given on row 24 or 25, at once: while the scrolling
  // rows are blank (see onlyLastRowInUse) they only count. The cursor goes
  // to row 24, column 1.
  void blankLineEnds(std::uint64_t count);

 private:
  static constexpr std::uint32_t kScrollArea = (1u << kScrollRows) - 1;
  void settleNow() const;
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
  // The last row may hold a double-byte character (it never scrolls; only
  // clearing blanks it).
  bool lastRowDoubleByte_ = false;
  // The writer that owes this grid writes, if any.
  mutable DeferredWriter* deferred_ = nullptr;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  std::uint64_t scrollCount_ = 0;
};

}  // namespace console
