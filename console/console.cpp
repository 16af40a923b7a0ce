// SPDX-License-Identifier: MIT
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

// The entry as typed and its echo: drawn into the grid from where the
// prompt ended, wrapping and scrolling like any other text, and redrawn
// whole after each edit (an entry is at most 255 bytes).
class EntryEcho {
 public:
  explicit EntryEcho(TextGrid& grid)
      : grid_(grid),
        startRow_(grid.row()),
        startColumn_(grid.column()),
        startScroll_(grid.scrollCount()),
        endRow_(startRow_),
        endColumn_(startColumn_) {}

  const std::string& text() const { return entry_; }

  // Applies one of the editing keys: a character (that fits), Backspace,
  // Delete, Left, Right, Home, End. Redraws when the entry or its caret
  // moved (Home and End always).
  void edit(const Key& key) {
    switch (key.kind) {
      case KeyKind::kChar:
        entry_.insert(caret_, reinterpret_cast<const char*>(key.ch.bytes), key.ch.length);
        caret_ += key.ch.length;
        break;
      case KeyKind::kBackspace: {
        if (caret_ == 0) return;
        const std::size_t start = previousCharStart(entry_, caret_);
        entry_.erase(start, caret_ - start);
        caret_ = start;
        break;
      }
      case KeyKind::kDelete:
        if (caret_ == entry_.size()) return;
        entry_.erase(caret_, charLength(entry_, caret_));
        break;
      case KeyKind::kLeft:
        if (caret_ == 0) return;
        caret_ = previousCharStart(entry_, caret_);
        break;
      case KeyKind::kRight:
        if (caret_ == entry_.size()) return;
        caret_ += charLength(entry_, caret_);
        break;
      case KeyKind::kHome:
        caret_ = 0;
        break;
      case KeyKind::kEnd:
        caret_ = entry_.size();
        break;
      default:
        return;
    }
    redraw();
  }

  // Enter and the break act at the end of the entry, wherever the caret is.
  void moveToEnd() { grid_.moveCursor(endRow_, endColumn_); }

 private:
  struct EchoCell {
    int row;
    int column;
    std::uint64_t scroll;  // the grid's scroll count when it was written
  };

  // The current row of a cell written when the scroll count was `scroll`;
  // row 25 never moves.
  int currentRow(int row, std::uint64_t scroll) const {
    if (row > TextGrid::kScrollRows) return row;
    return row - static_cast<int>(grid_.scrollCount() - scroll);
  }

  void redraw() {
    for (const EchoCell& cell : echo_) {
      const int row = currentRow(cell.row, cell.scroll);
      if (row >= 1) grid_.blankCell(row, cell.column);
    }
    echo_.clear();
    const int row = currentRow(startRow_, startScroll_);
    grid_.moveCursor(row < 1 ? 1 : row, startColumn_);
    int caretRow = grid_.row();
    int caretColumn = grid_.column();
    for (std::size_t i = 0; i < entry_.size();) {
      const std::size_t n = charLength(entry_, i);
      const SjisChar c{{static_cast<std::uint8_t>(entry_[i]),
                        n == 2 ? static_cast<std::uint8_t>(entry_[i + 1]) : std::uint8_t{0}},
                       static_cast<std::uint8_t>(n)};
      grid_.writeChar(c);
      const int column = grid_.column() - static_cast<int>(n);
      for (std::size_t k = 0; k < n; ++k) {
        echo_.push_back({grid_.row(), column + static_cast<int>(k), grid_.scrollCount()});
      }
      if (i == caret_) {
        caretRow = grid_.row();
        caretColumn = column;
      }
      i += n;
    }
    endRow_ = grid_.row();
    endColumn_ = grid_.column();
    if (caret_ == entry_.size()) {
      caretRow = endRow_;
      caretColumn = endColumn_;
    }
    grid_.moveCursor(caretRow, caretColumn);
  }

  TextGrid& grid_;
  std::string entry_;
  std::size_t caret_ = 0;  // byte position in entry_
  const int startRow_;
  const int startColumn_;
  const std::uint64_t startScroll_;
  std::vector<EchoCell> echo_;  // the cells the entry was last drawn into
  int endRow_;
  int endColumn_;
};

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

std::string Console::editEntry() {
  TextGrid& grid = screen_.text;
  EntryEcho echo(grid);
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
      case KeyKind::kEnter:
        echo.moveToEnd();
        grid.showCursor(false);
        keyboard_.entryEnded(echo.text());
        return echo.text();
      case KeyKind::kBreak:
      case KeyKind::kEndOfInput:
        // The break is written right after what was typed, with no line
        // end before it; keys typed ahead of it are thrown away.
        echo.moveToEnd();
        grid.showCursor(false);
        keyboard_.discardTypeahead();
        printText(kBreakText, LineEnd::kNo);
        throw Break{key.kind == KeyKind::kEndOfInput};
      case KeyKind::kRefused:
        display_.beep();
        break;
      case KeyKind::kChar:
        if (echo.text().size() + key.ch.length > static_cast<std::size_t>(kMaxEntryBytes)) {
          display_.beep();
          break;
        }
        echo.edit(key);
        break;
      default:
        echo.edit(key);  // the editing keys; the ignored ones change nothing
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

void Console::inputNumber(std::string_view prompt, float& variable, std::string* typed) {
  for (;;) {
    printText(prompt, LineEnd::kNo);
    printText(kPromptMark, LineEnd::kNo);
    const std::string entered = editEntry();
    lineEnd();
    const NumberEntry entry = readNumberEntry(entered);
    if (entry.status == EntryStatus::kOk) {
      variable = entry.value;
      if (typed != nullptr) *typed = entered;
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
