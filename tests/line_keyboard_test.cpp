// SPDX-License-Identifier: MIT
// Keys from redirected input: a line streamed in pieces gives the entry a
// whole line gives, whatever the pieces, and a line of any length keeps no
// more keys than an entry can take.
#include "displays/line_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "fakes.h"

namespace {

using console::Key;
using console::KeyKind;
using testing_support::RecordingDisplay;

// Hands over a fixed list of keys, then the end of input.
class KeyList final : public console::Keyboard {
 public:
  explicit KeyList(std::vector<Key> keys) : keys_(std::move(keys)) {}
  Key readKey() override {
    return next_ < keys_.size() ? keys_[next_++] : Key::of(KeyKind::kEndOfInput);
  }
  void discardTypeahead() override { next_ = keys_.size(); }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// What the real console makes of these keys at a text question: the
// answer, or "break", and the screen.
std::string entryOf(std::vector<Key> keys) {
  KeyList keyboard(std::move(keys));
  RecordingDisplay display;
  console::Console con(keyboard, display, false);
  std::string answer;
  std::string result;
  try {
    con.inputText("Q", answer);
    result = "answer " + answer;
  } catch (const console::Break& b) {
    result = b.endOfInput ? "end of input" : "break";
  }
  for (const std::string& row : testing_support::screenRows(con)) result += "\n" + row;
  return result;
}

// Bytes of every kind a line may hold: ASCII, characters of one, two,
// three and four UTF-8 bytes, broken UTF-8, controls, byte 3.
std::string randomLine(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> pieces = {"a",
                                                  "7",
                                                  " ",
                                                  "\xe9\x81\x8b" /* 運 */,
                                                  "\xef\xbd\xb1" /* ｱ */,
                                                  "\xc3\xa9" /* é */,
                                                  "\xf0\x9f\x98\x80" /* no Shift JIS */,
                                                  "\xe9\x81" /* cut */,
                                                  "\x80",
                                                  "\xff",
                                                  "\t",
                                                  "\r",
                                                  "\x7f"};
  std::string line;
  while (line.size() < length) {
    const std::size_t i = random() % (pieces.size() + 1);
    if (i == pieces.size()) {
      if (random() % 40 == 0) line += '\x03';  // now and then a break
      continue;
    }
    line += pieces[i];
  }
  return line;
}

// The keys of `line` fed to LineKeys in pieces cut at random.
std::vector<Key> streamed(const std::string& line, std::mt19937& random) {
  displays::LineKeys keys;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t n = std::min<std::size_t>(line.size() - at, 1 + random() % 7);
    keys.feed(std::string_view(line).substr(at, n));
    at += n;
  }
  return keys.finish();
}

TEST(LineKeys, PiecesGiveTheEntryOfTheWholeLine) {
  std::mt19937 random(13);
  // Short lines, and lines past the entry's 255 bytes, where refusals and
  // one-byte characters that still fit follow one another.
  for (std::size_t length : {0u, 1u, 5u, 40u, 254u, 256u, 300u, 1000u}) {
    for (int i = 0; i < 40; ++i) {
      const std::string line = randomLine(random, length);
      const std::vector<Key> whole = displays::keysOfLine(line);
      EXPECT_EQ(entryOf(whole), entryOf(streamed(line, random))) << "length " << length;
    }
  }
}

TEST(LineKeys, ALongLineKeepsNoMoreKeysThanAnEntryTakes) {
  // 4 MB with a character that does not fit after every one that does.
  std::string line;
  for (int i = 0; i < 1 << 20; ++i) line += i % 2 ? "\xe9\x81\x8b" : "a";  // a, 運, a, ...
  displays::LineKeys keys;
  keys.feed(line);
  const std::vector<Key> kept = keys.finish();
  // At most one refusal between two kept characters, and Enter.
  EXPECT_LE(kept.size(), 2u * console::Console::kMaxEntryBytes + 2u);
  EXPECT_EQ(entryOf(displays::keysOfLine(line)), entryOf(kept));
}

TEST(LineKeyboard, ReadsLinesOfAnyLengthFromAPipe) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // A 20 MB line, short lines, an empty one, a CR LF one, and a last one
  // without its line end; written by a thread, as a slow producer would.
  const std::string longLine(20u << 20, 'x');
  std::thread writer([&] {
    const std::string text = longLine + "\nab\n\nc\r\n\xe9\x81\x8b";
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n =
          ::write(fds[1], text.data() + at, std::min<std::size_t>(text.size() - at, 100000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  displays::LineKeyboard keyboard(fds[0]);
  std::vector<std::vector<Key>> lines(1);
  for (;;) {
    const Key k = keyboard.readKey();
    if (k.kind == KeyKind::kEndOfInput) break;
    lines.back().push_back(k);
    if (k.kind == KeyKind::kEnter) lines.emplace_back();
  }
  writer.join();
  ::close(fds[0]);
  ASSERT_EQ(6u, lines.size());
  EXPECT_TRUE(lines[5].empty());
  // The same entry as a line of 300 of them gives: 255 x's.
  EXPECT_EQ(entryOf(displays::keysOfLine(longLine.substr(0, 300))), entryOf(lines[0]));
  EXPECT_EQ(257u, lines[0].size());  // 255 characters, one refusal, Enter
  EXPECT_EQ(entryOf(displays::keysOfLine("ab")), entryOf(lines[1]));
  EXPECT_EQ(1u, lines[2].size());
  EXPECT_EQ(entryOf(displays::keysOfLine("c")), entryOf(lines[3]));
  EXPECT_EQ(entryOf(displays::keysOfLine("\xe9\x81\x8b")), entryOf(lines[4]));
}

// The lines of input that comes in `pieces` (each written alone, a
// moment after the last, so that each is a read of its own).
std::vector<std::vector<Key>> linesOf(const std::vector<std::string>& pieces) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      EXPECT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fds[1]);
  });
  displays::LineKeyboard keyboard(fds[0]);
  std::vector<std::vector<Key>> lines(1);
  for (;;) {
    const Key k = keyboard.readKey();
    if (k.kind == KeyKind::kEndOfInput) break;
    lines.back().push_back(k);
    if (k.kind == KeyKind::kEnter) lines.emplace_back();
  }
  writer.join();
  ::close(fds[0]);
  lines.pop_back();  // what came after the last line end: nothing
  return lines;
}

// A line ends with LF, CR LF or a lone CR, wherever the reads cut them.
TEST(LineKeyboard, ALineEndsWithLfCrLfOrALoneCr) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"LF", {"y\n1\n0\n"}, {"y", "1", "0"}},
      {"CR alone", {"y\r1\r0\r1\r1\r"}, {"y", "1", "0", "1", "1"}},
      {"CR LF", {"y\r\n1\r\n"}, {"y", "1"}},
      {"CR LF cut between two reads", {"y\r", "\n1\r", "\n"}, {"y", "1"}},
      {"CR, then a line in the next read", {"y\r", "1\r"}, {"y", "1"}},
      {"empty lines of each kind", {"\r\r\n\n\n\r"}, {"", "", "", "", ""}},
      {"LF CR: two line ends", {"a\n\rb"}, {"a", "", "b"}},
      {"the last line without its end", {"a\rb"}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<Key>> lines = linesOf(c.pieces);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], displays::keysOfLine(c.lines[i])) << c.what << ", line " << i;
    }
  }
}

// Only a real end of input ends the run as a break does: a folder or a
// descriptor open only for writing cannot be read, and says why.
TEST(LineKeyboard, InputThatCannotBeReadIsAFailureNotAnEnd) {
  struct Case {
    const char* what;
    const char* path;
    int flags;
    int error;  // 0: the end of input
  };
  const Case cases[] = {
      {"a folder", "/", O_RDONLY, EISDIR},
      {"open only for writing", "/dev/null", O_WRONLY, EBADF},
      {"an empty file", "/dev/null", O_RDONLY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = ::open(c.path, c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    displays::LineKeyboard keyboard(fd);
    int error = 0;
    try {
      EXPECT_EQ(keyboard.readKey().kind, KeyKind::kEndOfInput);
    } catch (const console::InputFailed& failed) {
      error = failed.error;
    }
    ::close(fd);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
