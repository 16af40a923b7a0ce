// SPDX-License-Identifier: MIT
// The terminal's picture of the console: what each of the 25 x 80 columns
// shows, and the bytes that bring a terminal from one picture to the next.
//
// Pure: no I/O. The renderer keeps a model of what the terminal shows and
// sends only the cells that differ, each frame wrapped in the synchronized
// output marks (ESC[?2026h ... ESC[?2026l) that terminals without them
// ignore.
//
// Every cell of the 80 x 25 area is drawn on an explicit black background
// in colours chosen for it (the bright ones, which the machine's full
// colours are nearest to), so the picture reads the same on a light theme
// as on a dark one; the rest of a larger terminal is left in the user's
// colours.
//
// Widths come from the Shift JIS byte count, never from the terminal: a
// double-byte character covers two columns. Terminals disagree on the width
// of many characters (East Asian "ambiguous" ones such as box drawing, the
// multiplication sign, Greek and Cyrillic), so only clearly wide characters
// (kana, CJK ideographs and symbols, full-width forms) are trusted to move
// the terminal's cursor by two; after any other double-byte character the
// next column is reached by an explicit cursor move, and its second column
// is blanked first, so a terminal that draws it narrow shows a blank there
// and no row shifts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace displays::terminal {

using console::Screen;
using console::TextGrid;

// What one column of the terminal shows.
struct DisplayCell {
  enum class Shape : std::uint8_t {
    kNarrow,      // one column
    kWide,        // this column and the next, and every terminal agrees
    kWideUnsure,  // meant for this column and the next; terminals differ
    kCovered,     // the right column of a wide glyph: nothing of its own
  };
  // No colour of the machine's: text, drawn white as the machine drew it.
  static constexpr std::uint8_t kDefaultColour = 0xFF;

  std::array<char, 4> glyph{' ', 0, 0, 0};  // UTF-8, `length` bytes
  std::uint8_t length = 1;
  Shape shape = Shape::kNarrow;
  // The machine's colour number (0 to 7) or kDefaultColour. Text takes the
  // default; the pixels of the graphics plane, drawn as braille in blank
  // cells, take the colour of their plane.
  std::uint8_t colour = kDefaultColour;
  // Reverse video: marks the stand-in for bytes that are no character.
  bool inverse = false;

  std::string_view text() const { return {glyph.data(), length}; }
  // A blank: no character, so the graphics plane may show through it.
  bool isBlank() const {
    return shape == Shape::kNarrow && length == 1 && glyph[0] == ' ' && !inverse;
  }
  // A one-column glyph given as UTF-8 (at most 4 bytes, e.g. a braille
  // character for the graphics plane).
  static DisplayCell narrow(std::string_view utf8, std::uint8_t colour = kDefaultColour);
  bool operator==(const DisplayCell&) const = default;
};

// The whole picture: 25 rows of 80 columns and the cursor.
struct CellFrame {
  static constexpr int kRows = TextGrid::kRows;
  static constexpr int kColumns = TextGrid::kColumns;

  std::array<DisplayCell, kRows * kColumns> cells{};
  bool cursorVisible = false;
  int cursorRow = 1;
  int cursorColumn = 1;  // 1 to 80

  // Rows and columns count from 1, as in the text grid.
  DisplayCell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const DisplayCell& at(int row, int column) const {
    return cells[(row - 1) * kColumns + (column - 1)];
  }
};

// The stand-in for bytes that are no character (a lone lead byte, a
// control, an unassigned code): an ASCII '?' in reverse video in each
// column they take. U+FFFD would do too, but its width is ambiguous, and a
// one-column cell has no room for the explicit-move trick.
DisplayCell substituteCell();

// Whether terminals agree to draw this code point two columns wide: kana,
// CJK ideographs, CJK symbols and punctuation, full-width forms.
bool isSafelyWide(char32_t codePoint);

// The picture of a screen: characters through the CP932 codec, the
// graphics plane as braille in the blank cells (unless `braille` is off:
// the plane is shown in pixels), the cursor where the grid has it (a
// column past 80 shows at 80).
CellFrame composeFrame(const Screen& screen, bool braille = true);

class TerminalRenderer {
 public:
  // The terminal's size. The first call, and every change, makes the next
  // frame clear the terminal and send everything; a terminal smaller than
  // 80 x 25 gets a notice instead of the picture.
  void setTerminalSize(int rows, int columns);
  // Forgets what the terminal shows: the next frame repaints it all (or
  // sends the small terminal's notice again).
  void invalidate() {
    modelValid_ = false;
    noticeShown_ = false;
  }

  // The bytes that bring the terminal from what it shows to `frame`, or an
  // empty string when it shows that already. The frame is kept, so that
  // repaint() can show it again after a resize. `pixels` (a picture's
  // bytes, which move the cursor as they like) go in the same frame, after
  // the clear of a whole repaint and the cells.
  std::string render(const CellFrame& frame, std::string_view pixels = {});
  // Forgets where the cursor is (something else may have moved it): the
  // next frame places it afresh before it draws.
  void forgetCursor() {
    rowKnown_ = false;
    cursorKnown_ = false;
  }
  // Whether the next render() clears the terminal and sends everything.
  bool repaintsAll() const { return !modelValid_ && !terminalTooSmall(); }
  // The last frame again, e.g. after setTerminalSize().
  std::string repaint() { return render(wanted_); }

  bool terminalTooSmall() const {
    return rows_ < CellFrame::kRows || columns_ < CellFrame::kColumns;
  }

 private:
  std::string tooSmallNotice() const;
  void moveTo(std::string& out, int row, int column);
  void setRendition(std::string& out, const DisplayCell& cell);
  void putGlyph(std::string& out, int row, int column, const DisplayCell& cell);
  void renderRow(std::string& out, const CellFrame& frame, int row, bool all);

  int rows_ = CellFrame::kRows;
  int columns_ = CellFrame::kColumns;

  // The model of the terminal. Not valid before the first frame and after
  // a resize or a notice: then the next frame clears and sends everything.
  bool modelValid_ = false;
  bool noticeShown_ = false;
  CellFrame shown_;
  CellFrame wanted_;
  bool cursorShown_ = false;
  // Where the terminal's cursor is, when that is known. After a glyph in
  // the last column, or one whose width the terminal chooses, its column
  // is not known, but its row is: a terminal only wraps on the next glyph.
  bool rowKnown_ = false;
  bool cursorKnown_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  // The graphic rendition in force: none of ours after a clear (the
  // terminal's defaults), else the black background with this foreground.
  bool renditionSet_ = false;
  int foreground_ = 0;  // SGR number
  bool inverse_ = false;
};

}  // namespace displays::terminal
