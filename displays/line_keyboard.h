// SPDX-License-Identifier: MIT
// Keys from redirected standard input: each line is one entry, as if typed
// and ended with Enter (a line ends with LF, CR LF or a lone CR); a byte 3
// acts as CTRL+C; the end of input ends the
// run as a break does, and input that cannot be read at all (a folder, a
// descriptor open only for writing) throws InputFailed.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "displays/charset.h"
#include "displays/waiting_companion.h"

namespace displays {

using console::Key;
using console::KeyKind;

// The keys of one line of UTF-8 input (without its line end): characters
// in their Shift JIS form, kRefused for those Shift JIS cannot hold or
// bytes that are no UTF-8, kBreak for a byte 3, kIgnored for other
// controls; then Enter.
std::vector<Key> keysOfLine(std::string_view line);

// The keys of one line as its bytes come in, piece by piece, holding no
// more than the entry can take, however long the line: the entry gets
// what it would get from keysOfLine() (characters while they fit in
// Console::kMaxEntryBytes, the others refused), but the keys that change
// nothing are not kept (controls, refusals after a refusal, anything
// after a break).
class LineKeys {
 public:
  // Bytes of the line, without its line end. A character cut at the end
  // of a piece waits for the next one.
  void feed(std::string_view bytes);
  // The line has ended: its keys, Enter last. Starts the next line afresh.
  std::vector<Key> finish();

 private:
  void decode(std::string_view bytes, bool lineEnded);
  void add(const Key& key);

  std::vector<Key> keys_;
  std::string held_;            // the start of a cut character
  std::size_t entryBytes_ = 0;  // Shift JIS bytes of the characters kept
  bool broken_ = false;         // a break was kept
};

class LineKeyboard final : public console::Keyboard {
 public:
  // An ending signal noted while it waits for input throws SignalEnd (see
  // signals.h).
  // `inputFd` may be a terminal in its own line mode (a `dumb` one): its
  // hang-up ends the run quietly, as OutputClosed.
  explicit LineKeyboard(int inputFd);
  // The input's character set where it is not UTF-8 (a Shift JIS
  // locale's); nullptr, as by default, keeps UTF-8.
  void setCharset(const Charset* charset);
  // Someone to keep answering while the keyboard waits for input (the
  // window that shows the run); nullptr, as by default, for none.
  void setWaitingCompanion(WaitingCompanion* companion) { companion_ = companion; }
  Key readKey() override;
  void discardTypeahead() override { pending_.clear(); }
  bool keyWaiting() override { return !pending_.empty(); }

 private:
  // Reads the next line into pending_; false at the end of input.
  bool readLine();
  // Reads what input there is into buffer_; false at the end of input.
  // A read that fails throws InputFailed.
  bool readMore();

  int fd_;
  bool terminal_;                           // the input is a terminal: its EIO is a hang-up
  std::unique_ptr<Charset::Decoder> text_;  // the input's charset to UTF-8, when not UTF-8
  WaitingCompanion* companion_ = nullptr;
  std::deque<Key> pending_;
  std::string buffer_;     // the last read
  std::size_t taken_ = 0;  // bytes of it already taken
  bool endOfInput_ = false;
  bool afterCr_ = false;  // the last line ended with CR: an LF next is its end too
};

}  // namespace displays
