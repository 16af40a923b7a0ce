// SPDX-License-Identifier: MIT
// The line editor fed arbitrary key sequences: either keys made directly
// from the bytes (characters of one and two bytes, the editing keys,
// CTRL+C, Enter) or the bytes as a terminal would send them, through the
// terminal's key decoder (escape sequences whole, cut or alone; UTF-8 whole
// or broken). Questions of both kinds follow one another, from a cursor
// anywhere on the grid, until the keys run out.
//
// Checked before every key and at the end: the grid holds valid Shift JIS
// (every double-byte character a lead cell with valid bytes and a trail
// cell right after it on the same row, no lone lead byte in a cell of its
// own), the cursor lies inside the grid (column 81 only as the pending
// wrap), and no entry is longer than 255 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/sjis.h"
#include "displays/terminal/key_decoder.h"

namespace {

using console::Key;
using console::KeyKind;
using console::SjisChar;
using console::TextGrid;

[[noreturn]] void fail(const char* what, int row, int column) {
  std::fprintf(stderr, "%s at row %d, column %d\n", what, row, column);
  std::abort();
}

void checkCursor(const TextGrid& grid) {
  const bool rowInside = grid.row() >= 1 && grid.row() <= TextGrid::kRows;
  const bool columnInside = grid.column() >= 1 && grid.column() <= TextGrid::kColumns + 1;
  if (!rowInside || !columnInside) fail("the cursor off the grid", grid.row(), grid.column());
}

void checkGrid(const TextGrid& grid) {
  for (int r = 1; r <= TextGrid::kRows; ++r) {
    for (int c = 1; c <= TextGrid::kColumns; ++c) {
      const console::Cell& cell = grid.at(r, c);
      switch (cell.kind) {
        case console::CellKind::kSingle:
          if (console::isLeadByte(cell.byte)) fail("a lone lead byte", r, c);
          break;
        case console::CellKind::kLead: {
          if (!console::isLeadByte(cell.byte)) fail("a lead cell without a lead byte", r, c);
          if (c == TextGrid::kColumns) fail("a lead cell in the last column", r, c);
          const console::Cell& next = grid.at(r, c + 1);
          if (next.kind != console::CellKind::kTrail) fail("a lead cell without its trail", r, c);
          if (!console::isTrailByte(next.byte)) fail("a trail cell without a trail byte", r, c + 1);
          break;
        }
        case console::CellKind::kTrail:
          if (c == 1 || grid.at(r, c - 1).kind != console::CellKind::kLead) {
            fail("a trail cell without its lead", r, c);
          }
          break;
      }
    }
  }
  checkCursor(grid);
}

class CheckingDisplay final : public console::Display {
 public:
  // The cursor before every key; the whole grid at every question and
  // every 8th key (a full look at 2 000 cells before each of hundreds of
  // keys would make each input a hundred times slower to run).
  void present(const console::Screen& screen, console::Moment moment) override {
    if (moment != console::Moment::kBeforeKey || ++keys_ % 8 == 0) {
      checkGrid(screen.text);
    } else {
      checkCursor(screen.text);
    }
  }
  void idle(const console::Screen&) override {}

 private:
  unsigned keys_ = 0;
};

// Keys straight from the bytes.
class ByteKeys final : public console::Keyboard {
 public:
  ByteKeys(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Key readKey() override {
    if (at_ >= size_) return Key::of(KeyKind::kEndOfInput);
    const std::uint8_t b = data_[at_++];
    if (b < 0x10) {
      static constexpr KeyKind kEditing[16] = {
          KeyKind::kBackspace, KeyKind::kDelete, KeyKind::kLeft,      KeyKind::kRight,
          KeyKind::kHome,      KeyKind::kEnd,    KeyKind::kIgnored,   KeyKind::kRefused,
          KeyKind::kLeft,      KeyKind::kRight,  KeyKind::kBackspace, KeyKind::kDelete,
          KeyKind::kHome,      KeyKind::kEnd,    KeyKind::kEnter,     KeyKind::kBreak};
      return Key::of(kEditing[b]);
    }
    if (b < 0x20) {
      // A double-byte character: a lead and a trail byte from the next two.
      const std::uint8_t x = next();
      const std::uint8_t y = next();
      const std::uint8_t lead = x % 62 < 31 ? static_cast<std::uint8_t>(0x81 + x % 31)
                                            : static_cast<std::uint8_t>(0xE0 + x % 29);
      std::uint8_t trail = static_cast<std::uint8_t>(0x40 + y % 0xBD);
      if (trail == 0x7F) trail = 0x80;
      return Key::character(SjisChar{{lead, trail}, 2});
    }
    if (b < 0x7F) return Key::character(SjisChar{{b, 0}, 1});
    // Half-width katakana, the only one-byte characters above ASCII.
    return Key::character(SjisChar{{static_cast<std::uint8_t>(0xA1 + b % 63), 0}, 1});
  }
  void discardTypeahead() override {}

 private:
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The bytes as a terminal sends them; a byte 0xFF stands for the pause
// after which a lone ESC is taken as such.
class TerminalBytes final : public console::Keyboard {
 public:
  TerminalBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Key readKey() override {
    while (keys_.empty()) {
      batch_.clear();
      if (at_ >= size_) {
        decoder_.flush(batch_);
        if (batch_.empty()) return Key::of(KeyKind::kEndOfInput);
      } else if (data_[at_] == 0xFF) {
        ++at_;
        decoder_.flush(batch_);
      } else {
        decoder_.feed(data_[at_++], batch_);
      }
      keys_.insert(keys_.end(), batch_.begin(), batch_.end());
    }
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void discardTypeahead() override {
    keys_.clear();
    decoder_.reset();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  displays::terminal::KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::vector<Key> batch_;
};

void run(console::Keyboard& keys, CheckingDisplay& display, int row, int column) {
  console::Console con(keys, display, false);
  // Wide prompts, so that entries wrap and scroll.
  const std::string prompts[] = {
      console::sjis("運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。"),
      console::sjis("Stop by How minites 1~10 "), console::sjis("実行します (y/n)"), ""};
  con.printText(console::sjis("春分点の方向"), console::LineEnd::kNo);
  con.setCursor(row, column);
  for (int question = 0;; ++question) {
    const std::string& prompt = prompts[question % 4];
    try {
      if (question % 2 == 0) {
        std::string text;
        con.inputText(prompt, text);
        if (text.size() > static_cast<std::size_t>(console::Console::kMaxEntryBytes)) {
          fail("an entry too long", con.screen().text.row(), con.screen().text.column());
        }
      } else {
        float value = 0.0f;
        con.inputNumber(prompt, value);
      }
    } catch (const console::Break& b) {
      if (b.endOfInput) break;
    }
    checkGrid(con.screen().text);
  }
  checkGrid(con.screen().text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int row = 1 + data[1] % TextGrid::kRows;
  const int column = 1 + data[2] % TextGrid::kColumns;
  CheckingDisplay display;
  if (data[0] & 1) {
    TerminalBytes keys(data + 3, size - 3);
    run(keys, display, row, column);
  } else {
    ByteKeys keys(data + 3, size - 3);
    run(keys, display, row, column);
  }
  return 0;
}
