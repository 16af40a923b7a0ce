// SPDX-License-Identifier: MIT
#include "displays/line_keyboard.h"

#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "console/sjis.h"
#include "displays/input_wait.h"

namespace displays {

using console::Console;
using console::SjisChar;
using console::SjisCodec;

namespace {

// Bytes taken from the input at a time.
constexpr std::size_t kReadSize = 16384;
// How long a wait for input lasts at most before the waiting companion is
// given its turn.
constexpr int kCompanionSliceMs = 20;

int utf8SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes the keys of `bytes` into `out`, and returns how many bytes were
// used: all of them once the line has ended, else all but a character cut
// at the end.
template <typename Out>
std::size_t decodeKeys(std::string_view bytes, bool lineEnded, Out&& out) {
  const SjisCodec& codec = SjisCodec::instance();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x03) {
      out(Key::of(KeyKind::kBreak));
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      out(Key::of(KeyKind::kIgnored));
      ++i;
    } else if (b < 0x80) {
      out(Key::character(SjisChar{{b, 0}, 1}));
      ++i;
    } else {
      const std::size_t n = static_cast<std::size_t>(utf8SequenceLength(b));
      const std::size_t have = std::min(n, bytes.size() - i);
      bool valid = n > 0;
      for (std::size_t k = 1; valid && k < have; ++k) {
        valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
      }
      if (valid && have < n) {
        if (!lineEnded) return i;  // the rest may come with the next piece
        valid = false;             // cut by the line end
      }
      if (!valid) {
        out(Key::of(KeyKind::kRefused));
        ++i;
        continue;
      }
      const SjisChar c = codec.fromUtf8(bytes.substr(i, n));
      out(c.length ? Key::character(c) : Key::of(KeyKind::kRefused));
      i += n;
    }
  }
  return i;
}

}  // namespace

std::vector<Key> keysOfLine(std::string_view line) {
  std::vector<Key> keys;
  decodeKeys(line, true, [&keys](const Key& k) { keys.push_back(k); });
  keys.push_back(Key::of(KeyKind::kEnter));
  return keys;
}

void LineKeys::add(const Key& key) {
  if (broken_) return;  // the entry ends at the break; the rest is discarded
  switch (key.kind) {
    case KeyKind::kChar:
      // The console takes a character while it fits, as here.
      if (entryBytes_ + key.ch.length <= static_cast<std::size_t>(Console::kMaxEntryBytes)) {
        entryBytes_ += key.ch.length;
        keys_.push_back(key);
        return;
      }
      add(Key::of(KeyKind::kRefused));
      return;
    case KeyKind::kRefused:
      // One beep stands for a run of them.
      if (keys_.empty() || keys_.back().kind != KeyKind::kRefused) keys_.push_back(key);
      return;
    case KeyKind::kBreak:
      broken_ = true;
      keys_.push_back(key);
      return;
    default:
      return;  // controls change nothing in an entry
  }
}

void LineKeys::decode(std::string_view bytes, bool lineEnded) {
  const std::size_t used = decodeKeys(bytes, lineEnded, [this](const Key& k) { add(k); });
  held_.assign(bytes.substr(used));
}

void LineKeys::feed(std::string_view bytes) {
  if (held_.empty()) {
    decode(bytes, false);
    return;
  }
  // A cut character misses three bytes at most: it is completed from the
  // start of this piece, and the piece goes on from where that ended.
  const std::size_t heldSize = held_.size();
  const std::string joined = held_ + std::string(bytes.substr(0, 3));
  const std::size_t used = decodeKeys(joined, false, [this](const Key& k) { add(k); });
  if (used < heldSize) {
    held_.assign(joined, used);  // still cut: the piece was shorter than three bytes
    return;
  }
  held_.clear();
  decode(bytes.substr(used - heldSize), false);
}

std::vector<Key> LineKeys::finish() {
  decode(std::string(held_), true);
  keys_.push_back(Key::of(KeyKind::kEnter));
  std::vector<Key> keys;
  keys.swap(keys_);
  held_.clear();
  entryBytes_ = 0;
  broken_ = false;
  return keys;
}

LineKeyboard::LineKeyboard(int inputFd) : fd_(inputFd), terminal_(isatty(inputFd) == 1) {}

void LineKeyboard::setCharset(const Charset* charset) {
  text_ = charset != nullptr ? charset->decoder() : nullptr;
}

bool LineKeyboard::readMore() {
  for (;;) {
    const InputWait wait = waitForInput(fd_, companion_ != nullptr ? kCompanionSliceMs : -1);
    if (wait == InputWait::kFailed) return false;
    if (wait == InputWait::kTimedOut) {
      // Nothing yet: the companion's turn (only a companion's wait times out).
      if (companion_ != nullptr) companion_->whileWaiting();
      continue;
    }
    char chunk[kReadSize];
    const long n = readInput(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) {
      // The end of input; a character cut by it is no character.
      const std::string rest = text_ != nullptr ? text_->finish() : std::string();
      if (rest.empty()) return false;
      buffer_ = rest;
      taken_ = 0;
      return true;
    }
    // A terminal that hung up: nothing can be typed or shown any more.
    if (n < 0 && errno == EIO && terminal_) throw console::OutputClosed{};
    // Only a real end of input ends the run as a break does: input that
    // cannot be read is no answer.
    if (n < 0) throw console::InputFailed{errno};
    const std::string_view bytes(chunk, static_cast<std::size_t>(n));
    if (text_ != nullptr) {
      buffer_ = text_->decode(bytes);
    } else {
      buffer_.assign(bytes);  // into the room the last read left
    }
    taken_ = 0;
    if (buffer_.empty()) continue;  // the start of a character only
    return true;
  }
}

bool LineKeyboard::readLine() {
  // Each byte is looked at once, and only the keys that can count are
  // kept: a line of any length takes linear time and bounded memory. A
  // line ends with LF, CR LF or a lone CR (an old Mac's files, a terminal's
  // Enter sent on): the LF of a CR LF may come with the next read, and is
  // skipped there.
  LineKeys line;
  bool any = false;  // bytes of this line came, so it is a line even without its end
  for (;;) {
    if (taken_ == buffer_.size()) {
      if (endOfInput_ || !readMore()) {
        endOfInput_ = true;
        if (!any) return false;
        break;  // a last line without a line end
      }
    }
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[taken_] == '\n') {
        ++taken_;
        continue;
      }
    }
    any = true;
    const std::string_view rest = std::string_view(buffer_).substr(taken_);
    const std::size_t end = rest.find_first_of("\n\r");
    if (end == std::string_view::npos) {
      line.feed(rest);
      taken_ = buffer_.size();
      continue;
    }
    line.feed(rest.substr(0, end));
    afterCr_ = rest[end] == '\r';
    taken_ += end + 1;
    break;
  }
  for (const Key& k : line.finish()) pending_.push_back(k);
  return true;
}

Key LineKeyboard::readKey() {
  if (pending_.empty() && !readLine()) return Key::of(KeyKind::kEndOfInput);
  const Key key = pending_.front();
  pending_.pop_front();
  return key;
}

}  // namespace displays
