#include "console/screen_text.h"

#include "console/sjis.h"

namespace console {

std::string rowText(const TextGrid& grid, int row) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const SjisCodec& codec = SjisCodec::instance();
  std::string out;
  std::size_t keep = 0;  // length of the text up to its last non-blank
  for (int c = 1; c <= TextGrid::kColumns; ++c) {
    const Cell& cell = grid.at(row, c);
    SjisChar ch;
    if (cell.kind == CellKind::kLead && c < TextGrid::kColumns &&
        grid.at(row, c + 1).kind == CellKind::kTrail) {
      ch = SjisChar{{cell.byte, grid.at(row, c + 1).byte}, 2};
      ++c;
    } else if (cell.kind == CellKind::kSingle) {
      ch = SjisChar{{cell.byte, 0}, 1};
    } else {
      ch = SjisChar{{cell.byte, 0}, 1};
    }
    const std::string_view u = ch.length == 1 && isLeadByte(ch.bytes[0]) ? std::string_view{}
                                                                          : codec.toUtf8(ch);
    out += u.empty() ? kReplacement : u;
    if (!(ch.length == 1 && ch.bytes[0] == ' ')) keep = out.size();
  }
  out.resize(keep);
  return out;
}

}  // namespace console
