// SPDX-License-Identifier: MIT
#include "displays/terminal/terminal_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/utf8.h"
#include "displays/braille.h"
#include "displays/terminal/escapes.h"

namespace displays::terminal {

using console::Cell;
using console::CellKind;
using console::SjisChar;
using console::SjisCodec;

namespace {

// Unchanged cells between two changed ones are sent again instead of
// moving over them when that is no longer than the move (a move costs at
// least three bytes).
constexpr int kMaxBridge = 3;

// The code point of one UTF-8 character; U+FFFD for anything malformed.
char32_t codePoint(std::string_view utf8) {
  const long cp = console::decodeUtf8(utf8);
  return cp < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp);
}

// One-column characters a single Shift JIS byte may stand for: ASCII and
// the half-width katakana. Any other code point, or a control, is not
// trusted to take one column.
bool isSafelyNarrow(char32_t cp) {
  return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xFF61 && cp <= 0xFF9F);
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

DisplayCell glyphCell(std::string_view utf8, DisplayCell::Shape shape) {
  DisplayCell cell;
  std::memcpy(cell.glyph.data(), utf8.data(), utf8.size());
  cell.length = static_cast<std::uint8_t>(utf8.size());
  cell.shape = shape;
  return cell;
}

DisplayCell coveredCell() {
  DisplayCell cell;
  cell.glyph = {};
  cell.length = 0;
  cell.shape = DisplayCell::Shape::kCovered;
  return cell;
}

bool isWideShape(DisplayCell::Shape s) {
  return s == DisplayCell::Shape::kWide || s == DisplayCell::Shape::kWideUnsure;
}

// SGR foreground numbers of the machine's colours, matched by name
// (0 black, 1 blue, 2 red, 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white);
// ANSI orders them differently. The bright ones (90 to 97) are nearest to
// the machine's full colours and read well on black; black stays black.
constexpr int kForeground[8] = {30, 94, 91, 95, 92, 96, 93, 97};
// Text, white on black.
constexpr int kTextForeground = 97;
// The console's background, colour 0.
constexpr std::string_view kBackground = "40";

int foregroundOf(std::uint8_t colour) { return colour < 8 ? kForeground[colour] : kTextForeground; }

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

DisplayCell DisplayCell::narrow(std::string_view utf8, std::uint8_t colour) {
  DisplayCell cell = glyphCell(utf8.substr(0, 4), Shape::kNarrow);
  cell.colour = colour;
  return cell;
}

DisplayCell substituteCell() {
  DisplayCell cell = DisplayCell::narrow("?");
  cell.inverse = true;
  return cell;
}

bool isSafelyWide(char32_t codePoint) {
  return (codePoint >= 0x3000 && codePoint <= 0x303E) ||  // CJK symbols and punctuation
         (codePoint >= 0x3041 && codePoint <= 0x33FF) ||  // kana, enclosed CJK, CJK compatibility
         (codePoint >= 0x3400 && codePoint <= 0x4DBF) ||  // CJK ideographs, extension A
         (codePoint >= 0x4E00 && codePoint <= 0x9FFF) ||  // CJK ideographs
         (codePoint >= 0xF900 && codePoint <= 0xFAFF) ||  // CJK compatibility ideographs
         (codePoint >= 0xFE30 && codePoint <= 0xFE4F) ||  // CJK compatibility forms
         (codePoint >= 0xFF01 && codePoint <= 0xFF60) ||  // full-width forms
         (codePoint >= 0xFFE0 && codePoint <= 0xFFE6);    // full-width signs
}

CellFrame composeFrame(const Screen& screen, bool braille) {
  const TextGrid& grid = screen.text;
  const SjisCodec& codec = SjisCodec::instance();
  CellFrame frame;
  for (int r = 1; r <= CellFrame::kRows; ++r) {
    for (int c = 1; c <= CellFrame::kColumns;) {
      const Cell& cell = grid.at(r, c);
      if (cell.kind == CellKind::kLead && c < CellFrame::kColumns &&
          grid.at(r, c + 1).kind == CellKind::kTrail) {
        const std::string_view utf8 =
            codec.toUtf8(SjisChar{{cell.byte, grid.at(r, c + 1).byte}, 2});
        const char32_t cp = codePoint(utf8);
        if (utf8.empty() || cp == 0xFFFD || isControl(cp)) {
          frame.at(r, c) = substituteCell();
          frame.at(r, c + 1) = substituteCell();
        } else {
          frame.at(r, c) = glyphCell(
              utf8, isSafelyWide(cp) ? DisplayCell::Shape::kWide : DisplayCell::Shape::kWideUnsure);
          frame.at(r, c + 1) = coveredCell();
        }
        c += 2;
        continue;
      }
      if (cell.kind == CellKind::kSingle) {
        const std::string_view utf8 = codec.toUtf8(SjisChar{{cell.byte, 0}, 1});
        frame.at(r, c) = isSafelyNarrow(codePoint(utf8))
                             ? glyphCell(utf8, DisplayCell::Shape::kNarrow)
                             : substituteCell();
      } else {
        // Half of a double-byte character without its other half.
        frame.at(r, c) = substituteCell();
      }
      ++c;
    }
  }
  // The graphics plane shows through the blank cells as braille, in the
  // colour of the cell's most frequent lit pixels.
  for (int r = 1; r <= CellFrame::kRows && braille; ++r) {
    for (int c = 1; c <= CellFrame::kColumns; ++c) {
      if (!frame.at(r, c).isBlank()) continue;
      const BrailleCell dots = brailleOfCell(screen.plane, r, c);
      if (dots.dots != 0) frame.at(r, c) = DisplayCell::narrow(dots.text(), dots.colour);
    }
  }
  frame.cursorVisible = grid.cursorVisible();
  frame.cursorRow = std::clamp(grid.row(), 1, CellFrame::kRows);
  frame.cursorColumn = std::clamp(grid.column(), 1, CellFrame::kColumns);
  return frame;
}

void TerminalRenderer::setTerminalSize(int rows, int columns) {
  if (rows != rows_ || columns != columns_) noticeShown_ = false;
  rows_ = rows;
  columns_ = columns;
  // Also on the same size: a resize may have moved or reflowed what the
  // terminal shows.
  modelValid_ = false;
}

std::string TerminalRenderer::tooSmallNotice() const {
  // The two sizes stay whole on one line.
  const std::string units[] = {
      "This",
      "needs",
      "a",
      "terminal",
      "of",
      "at",
      "least",
      std::to_string(CellFrame::kColumns) + " x " + std::to_string(CellFrame::kRows),
      "characters;",
      "this",
      "one",
      "is",
      std::to_string(columns_) + " x " + std::to_string(rows_) + ".",
      "Please",
      "make",
      "it",
      "larger."};
  // Word-wrapped into the columns there are, as many lines as fit.
  const auto width = static_cast<std::size_t>(std::max(columns_, 1));
  std::vector<std::string> lines(1);
  for (std::string word : units) {
    if (word.size() > width) word.resize(width);
    std::string& line = lines.back();
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(word);
    }
  }
  std::string out;
  for (int i = 0; i < static_cast<int>(lines.size()) && i < rows_; ++i) {
    out += "\x1b[";
    appendNumber(out, i + 1);
    out += 'H';
    out += lines[static_cast<std::size_t>(i)];
  }
  return out;
}

void TerminalRenderer::moveTo(std::string& out, int row, int column) {
  if (!rowKnown_ || row != cursorRow_) {
    out += "\x1b[";
    if (row != 1 || column != 1) {
      appendNumber(out, row);
      if (column != 1) {
        out += ';';
        appendNumber(out, column);
      }
    }
    out += 'H';
  } else if (!cursorKnown_) {
    out += "\x1b[";
    appendNumber(out, column);
    out += 'G';
  } else if (column != cursorColumn_) {
    // Within the row: the shorter of a relative move and an absolute one.
    const int distance = column - cursorColumn_;
    std::string relative = "\x1b[";
    if (std::abs(distance) != 1) relative += std::to_string(std::abs(distance));
    relative += distance > 0 ? 'C' : 'D';
    std::string absolute = "\x1b[" + std::to_string(column) + 'G';
    out += relative.size() <= absolute.size() ? relative : absolute;
  }
  rowKnown_ = true;
  cursorKnown_ = true;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalRenderer::setRendition(std::string& out, const DisplayCell& cell) {
  const int foreground = foregroundOf(cell.colour);
  if (renditionSet_ && foreground == foreground_ && cell.inverse == inverse_) return;
  out += "\x1b[";
  if (!renditionSet_) {
    // From the terminal's defaults: everything at once.
    if (cell.inverse) out += "7;";
    out += kBackground;
    out += ';';
    appendNumber(out, foreground);
  } else {
    bool first = true;
    if (cell.inverse != inverse_) {
      out += cell.inverse ? "7" : "27";
      first = false;
    }
    if (foreground != foreground_) {
      if (!first) out += ';';
      appendNumber(out, foreground);
    }
  }
  out += 'm';
  renditionSet_ = true;
  foreground_ = foreground;
  inverse_ = cell.inverse;
}

void TerminalRenderer::putGlyph(std::string& out, int row, int column, const DisplayCell& cell) {
  setRendition(out, cell);
  switch (cell.shape) {
    case DisplayCell::Shape::kNarrow:
    case DisplayCell::Shape::kWide:
      moveTo(out, row, column);
      out += cell.text();
      cursorColumn_ += cell.shape == DisplayCell::Shape::kWide ? 2 : 1;
      // Past the last column the terminal waits to wrap: where the next
      // glyph would land is its business, so the next one is moved to.
      if (cursorColumn_ > CellFrame::kColumns) cursorKnown_ = false;
      break;
    case DisplayCell::Shape::kWideUnsure:
      // Blank the second column first: a terminal that draws the glyph
      // narrow leaves that blank; one that draws it wide covers it.
      moveTo(out, row, column + 1);
      out += ' ';
      ++cursorColumn_;
      moveTo(out, row, column);
      out += cell.text();
      cursorKnown_ = false;
      break;
    case DisplayCell::Shape::kCovered:
      break;  // drawn with its left column
  }
}

void TerminalRenderer::renderRow(std::string& out, const CellFrame& frame, int row, bool all) {
  constexpr int n = CellFrame::kColumns;
  bool dirty[n + 2] = {};
  bool any = false;
  for (int c = 1; c <= n; ++c) {
    dirty[c] = all || !(frame.at(row, c) == shown_.at(row, c));
    any = any || dirty[c];
  }
  if (!any) return;
  // A wide glyph is drawn whole, never half (writing over one half of a
  // wide glyph erases the other half on the terminal). The well-formed
  // pictures that render() makes see to that without more work: a covered
  // column changes only together with the glyph that covers it, and the
  // write of a wide glyph covers both its columns.
  for (int c = 1; c <= n; ++c) {
    if (!dirty[c]) continue;
    // Resend a few unchanged one-column cells rather than move over them.
    if (cursorKnown_ && cursorRow_ == row && cursorColumn_ < c && c - cursorColumn_ <= kMaxBridge) {
      bool bridge = true;
      for (int g = cursorColumn_; g < c && bridge; ++g) {
        const DisplayCell& cell = frame.at(row, g);
        bridge = cell.shape == DisplayCell::Shape::kNarrow && cell.length == 1 && renditionSet_ &&
                 foregroundOf(cell.colour) == foreground_ && cell.inverse == inverse_ &&
                 shown_.at(row, g) == cell;
      }
      if (bridge) {
        for (int g = cursorColumn_; g < c; ++g) out += frame.at(row, g).text();
        cursorColumn_ = c;
      }
    }
    putGlyph(out, row, c, frame.at(row, c));
    shown_.at(row, c) = frame.at(row, c);
  }
}

std::string TerminalRenderer::render(const CellFrame& frame, std::string_view pixels) {
  wanted_ = frame;
  // Make the picture well formed, whoever composed it: a wide glyph needs
  // its covered column, a covered column its wide glyph.
  for (int r = 1; r <= CellFrame::kRows; ++r) {
    for (int c = 1; c <= CellFrame::kColumns; ++c) {
      DisplayCell& cell = wanted_.at(r, c);
      const bool wideAlone =
          isWideShape(cell.shape) &&
          (c == CellFrame::kColumns || wanted_.at(r, c + 1).shape != DisplayCell::Shape::kCovered);
      const bool coveredAlone = cell.shape == DisplayCell::Shape::kCovered &&
                                (c == 1 || !isWideShape(wanted_.at(r, c - 1).shape));
      if (wideAlone || coveredAlone) cell = substituteCell();
    }
  }
  wanted_.cursorRow = std::clamp(wanted_.cursorRow, 1, CellFrame::kRows);
  wanted_.cursorColumn = std::clamp(wanted_.cursorColumn, 1, CellFrame::kColumns);

  std::string out;
  if (terminalTooSmall()) {
    if (noticeShown_) return out;
    noticeShown_ = true;
    modelValid_ = false;
    out += kBeginSynchronizedOutput;
    out += kHideCursor;
    out += kResetRendition;
    out += kClearScreen;
    out += tooSmallNotice();
    out += kEndSynchronizedOutput;
    cursorShown_ = false;
    rowKnown_ = false;
    cursorKnown_ = false;
    renditionSet_ = false;
    inverse_ = false;
    return out;
  }

  const bool all = !modelValid_;
  std::string body;
  if (all) {
    body += kResetRendition;
    body += kClearScreen;
    renditionSet_ = false;
    inverse_ = false;
    rowKnown_ = true;
    cursorKnown_ = true;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    modelValid_ = true;
  }
  for (int r = 1; r <= CellFrame::kRows; ++r) renderRow(body, wanted_, r, all);
  // The picture over the cells: a character written later would take the
  // pixels of its cell away on some terminals (sixel in xterm).
  if (!pixels.empty()) {
    body += pixels;
    // Wherever the picture left the cursor, the next move is a whole one.
    rowKnown_ = false;
    cursorKnown_ = false;
  }

  // The cursor is hidden while cells change, so it never flickers across
  // the screen on terminals that show frames as they come.
  if (!body.empty() && (cursorShown_ || all)) {
    out += kHideCursor;
    cursorShown_ = false;
  }
  out += body;
  if (wanted_.cursorVisible) {
    moveTo(out, wanted_.cursorRow, wanted_.cursorColumn);
    if (!cursorShown_) {
      out += kShowCursor;
      cursorShown_ = true;
    }
  } else if (cursorShown_) {
    out += kHideCursor;
    cursorShown_ = false;
  }
  if (out.empty()) return out;
  return std::string(kBeginSynchronizedOutput) + out + std::string(kEndSynchronizedOutput);
}

}  // namespace displays::terminal
