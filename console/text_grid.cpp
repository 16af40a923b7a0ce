#include "console/text_grid.h"

#include <algorithm>

namespace console {

void TextGrid::clear() {
  cells_.fill(Cell{});
  rowsInUse_ = 0;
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

void TextGrid::blankCell(int row, int column) { putCell(row, column, Cell{}); }

void TextGrid::scrollUp() {
  constexpr std::uint32_t kScrollArea = (1u << kScrollRows) - 1;
  ++scrollCount_;
  if ((rowsInUse_ & kScrollArea) == 0) return;  // blank rows onto blank rows
  std::copy(cells_.begin() + kColumns, cells_.begin() + kScrollRows * kColumns, cells_.begin());
  std::fill(cells_.begin() + (kScrollRows - 1) * kColumns, cells_.begin() + kScrollRows * kColumns,
            Cell{});
  // Each row's mark moves up with it; row 24 is blank; row 25 stays.
  rowsInUse_ = ((rowsInUse_ & kScrollArea) >> 1) | (rowsInUse_ & ~kScrollArea);
}

void TextGrid::lineEnd() {
  if (row_ >= kScrollRows) {
    scrollUp();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void TextGrid::writeChar(SjisChar c) {
  if (c.length == 2) {
    // A double-byte character that would straddle the last column goes
    // whole to the next row.
    if (column_ + 1 > kColumns) lineEnd();
    putCell(row_, column_, Cell{c.bytes[0], CellKind::kLead});
    putCell(row_, column_ + 1, Cell{c.bytes[1], CellKind::kTrail});
    column_ += 2;
  } else if (c.length == 1) {
    if (column_ > kColumns) lineEnd();
    putCell(row_, column_, Cell{c.bytes[0], CellKind::kSingle});
    column_ += 1;
  }
}

void TextGrid::writeText(std::string_view sjis) {
  for (std::size_t i = 0; i < sjis.size();) {
    const auto b = static_cast<std::uint8_t>(sjis[i]);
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
