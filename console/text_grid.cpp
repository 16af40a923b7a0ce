// SPDX-License-Identifier: MIT
#include "console/text_grid.h"

#include <algorithm>

namespace console {

TextGrid::TextGrid(const TextGrid& other) { *this = other; }

TextGrid& TextGrid::operator=(const TextGrid& other) {
  if (this == &other) return *this;
  // What either owes is written first: the copy is the grid as it shows,
  // and this grid's writer must not be forgotten while it still owes.
  settle();
  other.settle();
  cells_ = other.cells_;
  rowsInUse_ = other.rowsInUse_;
  lastRowDoubleByte_ = other.lastRowDoubleByte_;
  row_ = other.row_;
  column_ = other.column_;
  cursorVisible_ = other.cursorVisible_;
  scrollCount_ = other.scrollCount_;
  return *this;
}

void TextGrid::settleNow() const {
  DeferredWriter* writer = deferred_;
  deferred_ = nullptr;
  // Reads of a grid settle too, and what they read must be what the writes
  // put off would have left: settling changes what the grid holds, not what
  // it shows, which is why the const reads may do it.
  writer->writeInto(const_cast<TextGrid&>(*this));
}

void TextGrid::clear() {
  settle();
  cells_.fill(Cell{});
  rowsInUse_ = 0;
  lastRowDoubleByte_ = false;
  row_ = 1;
  column_ = 1;
}

void TextGrid::putCell(int row, int column, Cell cell) {
  // A write that covers one half of a double-byte character blanks the
  // other half: half a character cannot be shown.
  Cell& old = cells_[index(row, column)];
  if (old.kind == CellKind::kLead && column < kColumns) {
    cells_[index(row, column + 1)] = Cell{};
  } else if (old.kind == CellKind::kTrail && column > 1) {
    cells_[index(row, column - 1)] = Cell{};
  }
  old = cell;
  rowsInUse_ |= 1u << (row - 1);
}

void TextGrid::blankCell(int row, int column) {
  settle();
  putCell(row, column, Cell{});
}

void TextGrid::scrollUp() {
  ++scrollCount_;
  if ((rowsInUse_ & kScrollArea) == 0) return;  // blank rows onto blank rows
  std::copy(cells_.begin() + kColumns, cells_.begin() + kScrollRows * kColumns, cells_.begin());
  std::fill(cells_.begin() + (kScrollRows - 1) * kColumns, cells_.begin() + kScrollRows * kColumns,
            Cell{});
  // Each row's mark moves up with it; row 24 is blank; row 25 stays.
  rowsInUse_ = ((rowsInUse_ & kScrollArea) >> 1) | (rowsInUse_ & ~kScrollArea);
}

void TextGrid::lineEnd() {
  settle();
  if (row_ >= kScrollRows) {
    scrollUp();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void TextGrid::blankLineEnds(std::uint64_t count) {
  settle();
  if ((rowsInUse_ & kScrollArea) != 0) {
    // Not blank after all: every line end moves the rows (after 24 of them
    // the scrolling rows are blank).
    for (; count > 0 && (rowsInUse_ & kScrollArea) != 0; --count) scrollUp();
  }
  scrollCount_ += count;
  row_ = kScrollRows;
  column_ = 1;
}

void TextGrid::writeChar(SjisChar c) {
  settle();
  if (c.length == 2) {
    // A double-byte character that would straddle the last column goes
    // whole to the next row.
    if (column_ + 1 > kColumns) lineEnd();
    putCell(row_, column_, Cell{c.bytes[0], CellKind::kLead});
    putCell(row_, column_ + 1, Cell{c.bytes[1], CellKind::kTrail});
    if (row_ == kRows) lastRowDoubleByte_ = true;
    column_ += 2;
  } else if (c.length == 1) {
    if (column_ > kColumns) lineEnd();
    putCell(row_, column_, Cell{c.bytes[0], CellKind::kSingle});
    column_ += 1;
  }
}

void TextGrid::writeRun(const char* bytes, int count) {
  // Only the cells at the two ends can belong to a double-byte character
  // that reaches outside the run; its other half becomes a blank.
  Cell* cells = &cells_[index(row_, column_)];
  if (cells[0].kind == CellKind::kTrail && column_ > 1) cells[-1] = Cell{};
  if (cells[count - 1].kind == CellKind::kLead && column_ + count - 1 < kColumns)
    cells[count] = Cell{};
  for (int k = 0; k < count; ++k) {
    cells[k] = Cell{static_cast<std::uint8_t>(bytes[k]), CellKind::kSingle};
  }
  rowsInUse_ |= 1u << (row_ - 1);
  column_ += count;
}

void TextGrid::writeText(std::string_view sjis) {
  settle();
  for (std::size_t i = 0; i < sjis.size();) {
    const auto b = static_cast<std::uint8_t>(sjis[i]);
    // A run of one-byte characters that fits on the row goes in at once:
    // the same cells as one character at a time, without the per-character
    // checks (the status line writes some sixty characters every pass).
    if (!isLeadByte(b) && column_ <= kColumns) {
      const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
      const std::size_t limit = std::min(sjis.size() - i, room);
      std::size_t n = 1;
      while (n < limit && !isLeadByte(static_cast<std::uint8_t>(sjis[i + n]))) ++n;
      writeRun(sjis.data() + i, static_cast<int>(n));
      i += n;
      continue;
    }
    if (isLeadByte(b) && i + 1 < sjis.size() &&
        isTrailByte(static_cast<std::uint8_t>(sjis[i + 1]))) {
      writeChar(SjisChar{{b, static_cast<std::uint8_t>(sjis[i + 1])}, 2});
      i += 2;
    } else {
      writeChar(SjisChar{{b, 0}, 1});
      i += 1;
    }
  }
}

std::string TextGrid::rowBytes(int row) const {
  std::string out;
  out.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) out += static_cast<char>(at(row, c).byte);
  return out;
}

}  // namespace console
