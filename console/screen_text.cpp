// SPDX-License-Identifier: MIT
#include "console/screen_text.h"

#include "console/sjis.h"

namespace console {

namespace {

std::string composeRow(const TextGrid& grid, const BlankCells* blanks, int row) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const SjisCodec& codec = SjisCodec::instance();
  std::string out;
  std::size_t keep = 0;  // length of the text up to its last non-blank
  for (int c = 1; c <= TextGrid::kColumns; ++c) {
    const Cell& cell = grid.at(row, c);
    SjisChar ch{{cell.byte, 0}, 1};
    if (cell.kind == CellKind::kLead && c < TextGrid::kColumns &&
        grid.at(row, c + 1).kind == CellKind::kTrail) {
      ch = SjisChar{{cell.byte, grid.at(row, c + 1).byte}, 2};
      ++c;
    }
    // Half of a double-byte character without its other half, or a byte
    // that is no character, shows as the replacement character.
    const bool orphan = cell.kind != CellKind::kSingle && ch.length == 1;
    const std::string_view u = orphan || (ch.length == 1 && isLeadByte(ch.bytes[0]))
                                   ? std::string_view{}
                                   : codec.toUtf8(ch);
    const bool blank = ch.length == 1 && ch.bytes[0] == ' ';
    if (blank && blanks && blanks->append(out, row, c)) {
      keep = out.size();
      continue;
    }
    out += u.empty() ? kReplacement : u;
    if (!blank) keep = out.size();
  }
  out.resize(keep);
  return out;
}

}  // namespace

std::string rowText(const TextGrid& grid, int row) { return composeRow(grid, nullptr, row); }

std::string rowText(const TextGrid& grid, int row, const BlankCells& blanks) {
  return composeRow(grid, &blanks, row);
}

}  // namespace console
