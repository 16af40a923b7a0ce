#include "console/console.h"

#include <vector>

#include "console/number_entry.h"
#include "console/number_text.h"
#include "console/sjis.h"

namespace console {

namespace {

// Where each operation of the console that can fail sits, for the report.
constexpr ErrorAddress kSetCursorAddress{0x0C00, 0x0112};

const std::string& redoText() {
  static const std::string text = sjis("再入力してください");
  return text;
}

const std::string& keyRequestText() {
  static const std::string text = sjis("何かキーを押してください");
  return text;
}

constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kPromptMark = "? ";

// Byte length of the Shift JIS character that starts at `i`.
std::size_t charLength(const std::string& s, std::size_t i) {
  return (isLeadByte(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Start of the character before byte position `caret`.
std::size_t previousCharStart(const std::string& s, std::size_t caret) {
  std::size_t i = 0;
  std::size_t last = 0;
  while (i < caret) {
    last = i;
    i += charLength(s, i);
  }
  return last;
}

}  // namespace

void Console::setCursor(int row, int column) {
  if (row < 1 || row > TextGrid::kRows || column < 1 || column > TextGrid::kColumns) {
    raiseError(kArgumentOutOfRange, kSetCursorAddress);
  }
  screen_.text.moveCursor(row, column);
}

void Console::printText(std::string_view sjisText, LineEnd lineEnd) {
  screen_.text.writeText(sjisText);
  if (lineEnd == LineEnd::kYes) screen_.text.lineEnd();
}

void Console::printNumber(float value, LineEnd lineEnd) {
  printText(formatSingle(value).view(), lineEnd);
}

void Console::printNumber(double value, LineEnd lineEnd) {
  printText(formatDouble(value).view(), lineEnd);
}

void Console::clearScreen() {
  screen_.text.clear();
  screen_.plane.clear();
}

// The entry as typed: echoed into the grid from where the prompt ended,
// wrapping and scrolling like any other text, and redrawn whole after each
// edit (an entry is at most 255 bytes).
std::string Console::editEntry() {
  TextGrid& grid = screen_.text;
  struct EchoCell {
    int row;
    int column;
    std::uint64_t scroll;  // the grid's scroll count when it was written
  };
  // The current row of a cell written when the scroll count was `scroll`;
  // row 25 never moves.
  auto currentRow = [&grid](int row, std::uint64_t scroll) {
    if (row > TextGrid::kScrollRows) return row;
    return row - static_cast<int>(grid.scrollCount() - scroll);
  };

  std::string entry;
  std::size_t caret = 0;
  const int startRow = grid.row();
  const int startColumn = grid.column();
  const std::uint64_t startScroll = grid.scrollCount();
  std::vector<EchoCell> echo;
  int endRow = startRow;
  int endColumn = startColumn;

  auto redraw = [&] {
    for (const EchoCell& cell : echo) {
      const int row = currentRow(cell.row, cell.scroll);
      if (row >= 1) grid.blankCell(row, cell.column);
    }
    echo.clear();
    const int row = currentRow(startRow, startScroll);
    grid.moveCursor(row < 1 ? 1 : row, startColumn);
    int caretRow = grid.row();
    int caretColumn = grid.column();
    for (std::size_t i = 0; i < entry.size();) {
      const std::size_t n = charLength(entry, i);
      SjisChar c{{static_cast<std::uint8_t>(entry[i]), n == 2 ? static_cast<std::uint8_t>(entry[i + 1])
                                                               : std::uint8_t{0}},
                 static_cast<std::uint8_t>(n)};
      grid.writeChar(c);
      const int column = grid.column() - static_cast<int>(n);
      for (std::size_t k = 0; k < n; ++k) {
        echo.push_back({grid.row(), column + static_cast<int>(k), grid.scrollCount()});
      }
      if (i == caret) {
        caretRow = grid.row();
        caretColumn = column;
      }
      i += n;
    }
    endRow = grid.row();
    endColumn = grid.column();
    if (caret == entry.size()) {
      caretRow = endRow;
      caretColumn = endColumn;
    }
    grid.moveCursor(caretRow, caretColumn);
  };
  // Enter and the break act at the end of the entry, wherever the caret is.
  auto moveToEnd = [&] { grid.moveCursor(endRow, endColumn); };

  // Keys that are already there (a paste) are taken as a batch: the
  // display may show the screen once per frame instead of once per key.
  auto show = [this](Moment moment) {
    if (keyboard_.keyWaiting()) {
      display_.presentSoon(screen_, moment);
    } else {
      display_.present(screen_, moment);
    }
  };
  grid.showCursor(true);
  show(Moment::kQuestion);
  for (;;) {
    show(Moment::kBeforeKey);
    const Key key = keyboard_.readKey();
    switch (key.kind) {
      case KeyKind::kChar:
        if (entry.size() + key.ch.length > static_cast<std::size_t>(kMaxEntryBytes)) {
          display_.beep();
          break;
        }
        entry.insert(caret, reinterpret_cast<const char*>(key.ch.bytes), key.ch.length);
        caret += key.ch.length;
        redraw();
        break;
      case KeyKind::kBackspace:
        if (caret > 0) {
          const std::size_t start = previousCharStart(entry, caret);
          entry.erase(start, caret - start);
          caret = start;
          redraw();
        }
        break;
      case KeyKind::kDelete:
        if (caret < entry.size()) {
          entry.erase(caret, charLength(entry, caret));
          redraw();
        }
        break;
      case KeyKind::kLeft:
        if (caret > 0) {
          caret = previousCharStart(entry, caret);
          redraw();
        }
        break;
      case KeyKind::kRight:
        if (caret < entry.size()) {
          caret += charLength(entry, caret);
          redraw();
        }
        break;
      case KeyKind::kHome:
        caret = 0;
        redraw();
        break;
      case KeyKind::kEnd:
        caret = entry.size();
        redraw();
        break;
      case KeyKind::kEnter:
        moveToEnd();
        grid.showCursor(false);
        return entry;
      case KeyKind::kBreak:
      case KeyKind::kEndOfInput:
        // The break is written right after what was typed, with no line
        // end before it; keys typed ahead of it are thrown away.
        moveToEnd();
        grid.showCursor(false);
        keyboard_.discardTypeahead();
        printText(kBreakText, LineEnd::kNo);
        throw Break{key.kind == KeyKind::kEndOfInput};
      case KeyKind::kRefused:
        display_.beep();
        break;
      case KeyKind::kIgnored:
        break;
    }
  }
}

void Console::inputText(std::string_view prompt, std::string& variable) {
  for (;;) {
    printText(prompt, LineEnd::kNo);
    printText(kPromptMark, LineEnd::kNo);
    const std::string typed = editEntry();
    lineEnd();
    TextEntry entry = readTextEntry(typed);
    if (entry.status == EntryStatus::kOk) {
      variable = std::move(entry.value);
      return;
    }
    printText(redoText(), LineEnd::kYes);
  }
}

void Console::inputNumber(std::string_view prompt, float& variable) {
  for (;;) {
    printText(prompt, LineEnd::kNo);
    printText(kPromptMark, LineEnd::kNo);
    const std::string typed = editEntry();
    lineEnd();
    const NumberEntry entry = readNumberEntry(typed);
    if (entry.status == EntryStatus::kOk) {
      variable = entry.value;
      return;
    }
    // The line end after the entry is the one before the message; the
    // overflow message comes first, then the request to enter again.
    if (entry.status == EntryStatus::kOverflow) printText(errorMessage(kOverflow), LineEnd::kYes);
    printText(redoText(), LineEnd::kYes);
  }
}

void Console::keyWait() {
  if (!keyWaitEnabled_) return;
  lineEnd();
  printText(keyRequestText(), LineEnd::kNo);
  display_.present(screen_, Moment::kBeforeKey);
  keyboard_.pause();
  keyboard_.discardTypeahead();
  (void)keyboard_.readKey();  // any key, not echoed
  lineEnd();
}

}  // namespace console
