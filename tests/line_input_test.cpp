// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "console/console.h"
#include "console/screen_text.h"
#include "console/sjis.h"
#include "fakes.h"

namespace {

using console::KeyKind;
using console::LineEnd;
using testing_support::RecordingDisplay;
using testing_support::ScriptedKeyboard;

class LineInput : public ::testing::Test {
 protected:
  std::string row(int r) const { return console::rowText(con.screen().text, r); }
  const console::TextGrid& grid() const { return con.screen().text; }

  ScriptedKeyboard keys;
  RecordingDisplay display;
  console::Console con{keys, display, false};
};

TEST_F(LineInput, PromptMarkEchoAndLineEnd) {
  keys.line("n");
  std::string answer;
  con.inputText(console::sjis("実行します (y/n)"), answer);
  EXPECT_EQ(answer, "n");
  EXPECT_EQ(row(1), "実行します (y/n)? n");
  EXPECT_EQ(grid().row(), 2);
  EXPECT_EQ(grid().column(), 1);
  EXPECT_FALSE(grid().cursorVisible());
  ASSERT_EQ(display.questions.size(), 1u);
  EXPECT_EQ(display.questions[0][0], "実行します (y/n)?");  // shown before the answer
}

TEST_F(LineInput, StopQuestionShowsTwoQuestionMarks) {
  keys.line("yes");
  std::string answer;
  con.inputText("Are you want to stop now(y/n)?", answer);
  EXPECT_EQ(row(1), "Are you want to stop now(y/n)?? yes");
  EXPECT_EQ(answer, "yes");
}

TEST_F(LineInput, EditingKeysChangeTheEntryAndItsEcho) {
  struct Case {
    const char* name;
    std::function<void(ScriptedKeyboard&)> script;
    std::string expect;
  };
  const Case cases[] = {
      {"left and insert",
       [](ScriptedKeyboard& k) { k.type("abc").key(KeyKind::kLeft).key(KeyKind::kLeft).type("X"); },
       "aXbc"},
      {"home, delete",
       [](ScriptedKeyboard& k) { k.type("abc").key(KeyKind::kHome).key(KeyKind::kDelete); }, "bc"},
      {"backspace at home does nothing",
       [](ScriptedKeyboard& k) { k.type("ab").key(KeyKind::kHome).key(KeyKind::kBackspace); },
       "ab"},
      {"delete at end does nothing",
       [](ScriptedKeyboard& k) { k.type("ab").key(KeyKind::kDelete); }, "ab"},
      {"end after home",
       [](ScriptedKeyboard& k) { k.type("ab").key(KeyKind::kHome).key(KeyKind::kEnd).type("c"); },
       "abc"},
      {"right past the end",
       [](ScriptedKeyboard& k) { k.type("a").key(KeyKind::kRight).key(KeyKind::kRight).type("b"); },
       "ab"},
      {"backspace removes a whole double-byte character",
       [](ScriptedKeyboard& k) { k.type("aあい").key(KeyKind::kBackspace); }, "aあ"},
      {"left over a double-byte character",
       [](ScriptedKeyboard& k) { k.type("あい").key(KeyKind::kLeft).type("x"); }, "あxい"},
      {"delete a double-byte character",
       [](ScriptedKeyboard& k) { k.type("あい").key(KeyKind::kHome).key(KeyKind::kDelete); }, "い"},
      {"ignored and refused keys",
       [](ScriptedKeyboard& k) {
         k.type("a").key(KeyKind::kIgnored).key(KeyKind::kRefused).type("b");
       },
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedKeyboard k;
    RecordingDisplay d;
    console::Console local(k, d, false);
    c.script(k);
    k.key(KeyKind::kEnter);
    std::string answer;
    local.inputText("Q", answer);
    EXPECT_EQ(answer, console::sjis(c.expect));
    EXPECT_EQ(console::rowText(local.screen().text, 1), "Q? " + c.expect);
  }
}

TEST_F(LineInput, EntryHoldsAt255BytesAndBeepsPastThem) {
  keys.type(std::string(300, '7'));
  keys.key(KeyKind::kEnter);
  std::string answer;
  con.inputText("Q", answer);
  EXPECT_EQ(answer.size(), 255u);
  EXPECT_EQ(display.beeps, 45);
  // A double-byte character does not fit into the last byte.
  ScriptedKeyboard k;
  RecordingDisplay d;
  console::Console local(k, d, false);
  k.type(std::string(254, 'a')).type("あ").type("b").key(KeyKind::kEnter);
  local.inputText("", answer);
  EXPECT_EQ(answer, std::string(254, 'a') + "b");
  EXPECT_EQ(d.beeps, 1);
}

TEST_F(LineInput, EntryWrapsAndShrinksBack) {
  con.setCursor(3, 70);
  keys.type("0123456789ABCDEF").key(KeyKind::kHome).key(KeyKind::kDelete).key(KeyKind::kDelete);
  keys.key(KeyKind::kDelete).key(KeyKind::kDelete).key(KeyKind::kDelete).key(KeyKind::kDelete);
  keys.key(KeyKind::kEnter);
  std::string answer;
  con.inputText("Q", answer);
  EXPECT_EQ(answer, "6789ABCDEF");
  EXPECT_EQ(row(3), std::string(69, ' ') + "Q? 6789ABCD");  // columns 73 to 80
  EXPECT_EQ(row(4), "EF");
  EXPECT_EQ(grid().row(), 5);  // the line end after the entry's last row
}

TEST_F(LineInput, EntryThatScrollsAtTheBottomIsEditedInPlace) {
  con.setCursor(24, 1);
  con.printText("above", LineEnd::kNo);
  con.setCursor(25, 1);
  con.printText("status", LineEnd::kNo);
  con.setCursor(24, 70);
  keys.type(std::string(20, 'x')).key(KeyKind::kHome).key(KeyKind::kDelete).key(KeyKind::kEnter);
  std::string answer;
  con.inputText("Q", answer);
  EXPECT_EQ(answer, std::string(19, 'x'));
  // The entry scrolled once when it passed column 80 of row 24, and the
  // Enter's line end once more.
  EXPECT_EQ(row(22), "above" + std::string(64, ' ') + "Q? " + std::string(8, 'x'));
  EXPECT_EQ(row(23), std::string(11, 'x'));
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "status");
  EXPECT_EQ(grid().row(), 24);
}

TEST_F(LineInput, RefusedNumberAsksAgainAndKeepsTheVariable) {
  keys.line("12abc").line("1,2").line("1 2");
  float value = 7.0f;
  con.inputNumber("N", value);
  EXPECT_EQ(value, 12.0f);
  EXPECT_EQ(row(1), "N? 12abc");
  EXPECT_EQ(row(2), "再入力してください");
  EXPECT_EQ(row(3), "N? 1,2");
  EXPECT_EQ(row(4), "再入力してください");
  EXPECT_EQ(row(5), "N? 1 2");
  EXPECT_EQ(row(6), "");
  EXPECT_EQ(display.questions.size(), 3u);
}

TEST_F(LineInput, RefusedNumberLeavesTheVariableUnchangedUntilABreak) {
  keys.line("abc").key(KeyKind::kBreak);
  float value = 7.0f;
  EXPECT_THROW(con.inputNumber("N", value), console::Break);
  EXPECT_EQ(value, 7.0f);
}

TEST_F(LineInput, OverflowShowsError6ThenAsksAgain) {
  keys.line("1e39").line("-2.5");
  float value = 0.0f;
  con.inputNumber("N", value);
  EXPECT_EQ(value, -2.5f);
  EXPECT_EQ(row(1), "N? 1e39");
  EXPECT_EQ(row(2), "計算結果がオーバーフローしました(ERR=6)");
  EXPECT_EQ(row(3), "再入力してください");
  EXPECT_EQ(row(4), "N? -2.5");
}

TEST_F(LineInput, RefusedTextAsksAgain) {
  keys.line("y,n").line("  \" y \"  ");
  std::string answer = "old";
  con.inputText("Q", answer);
  EXPECT_EQ(answer, " y ");
  EXPECT_EQ(row(2), "再入力してください");
}

TEST_F(LineInput, BreakWritesBreakAtTheEndOfTheEntryAndDiscardsTypeahead) {
  keys.type("12").key(KeyKind::kLeft).key(KeyKind::kBreak).type("5").key(KeyKind::kEnter);
  float value = 3.0f;
  con.printText("Stop by How minites 1~10 ", LineEnd::kNo);
  con.lineEnd();
  try {
    con.inputNumber("M", value);
    FAIL() << "no break";
  } catch (const console::Break& b) {
    EXPECT_FALSE(b.endOfInput);
  }
  EXPECT_EQ(row(2), "M? 12*Break*");
  EXPECT_EQ(grid().row(), 2);
  EXPECT_EQ(grid().column(), 13);
  EXPECT_EQ(keys.discarded, 2u);
  EXPECT_EQ(value, 3.0f);
  EXPECT_FALSE(grid().cursorVisible());
}

TEST_F(LineInput, EndOfInputEndsAsABreak) {
  keys.type("ab");
  std::string answer;
  try {
    con.inputText("Q", answer);
    FAIL() << "no break";
  } catch (const console::Break& b) {
    EXPECT_TRUE(b.endOfInput);
  }
  EXPECT_EQ(row(1), "Q? ab*Break*");
}

TEST_F(LineInput, CursorShowsAtTheCaretWhileTyping) {
  struct Probe final : console::Display {
    void present(const console::Screen& s, console::Moment m) override {
      if (m == console::Moment::kBeforeKey) {
        seen.push_back({s.text.row(), s.text.column(), s.text.cursorVisible()});
      }
    }
    struct Seen {
      int row, column;
      bool visible;
    };
    std::vector<Seen> seen;
  } probe;
  console::Console local(keys, probe, false);
  keys.type("ab").key(KeyKind::kLeft).key(KeyKind::kEnter);
  std::string answer;
  local.inputText("Q", answer);
  ASSERT_EQ(probe.seen.size(), 4u);
  EXPECT_EQ(probe.seen[0].column, 4);  // after "Q? "
  EXPECT_EQ(probe.seen[2].column, 6);  // after "ab"
  EXPECT_EQ(probe.seen[3].column, 5);  // on the b
  for (const auto& s : probe.seen) EXPECT_TRUE(s.visible);
  EXPECT_FALSE(local.screen().text.cursorVisible());
}

// Keys that are already there (a paste) are shown as a batch: while more
// wait, the display is only asked to show the screen soon; once none wait,
// before the console waits for the next key, it presents the screen as it
// stands, so the last keys are never left unshown.
TEST(LineInputBatch, KeysThatWaitAreShownSoonAndTheLastScreenNow) {
  class Pasted final : public console::Keyboard {
   public:
    std::deque<console::Key> keys;
    std::size_t waitingAfter = 0;  // keys that came later, one at a time
    console::Key readKey() override {
      if (keys.empty()) return console::Key::of(KeyKind::kEndOfInput);
      const console::Key k = keys.front();
      keys.pop_front();
      return k;
    }
    void discardTypeahead() override { keys.clear(); }
    bool keyWaiting() override { return keys.size() > waitingAfter; }
  };
  class Calls final : public console::Display {
   public:
    std::string log;  // P present, S presentSoon; with the entry's row then
    void present(const console::Screen& s, console::Moment) override {
      log += "P[" + console::rowText(s.text, 1) + "]";
    }
    void presentSoon(const console::Screen& s, console::Moment) override {
      log += "S[" + console::rowText(s.text, 1) + "]";
    }
  };
  Pasted keys;
  for (const console::Key& k : displays::keysOfLine("abc")) keys.keys.push_back(k);
  keys.keys.pop_back();  // no Enter: typed on by hand, one key at a time
  keys.keys.push_back(console::Key::character(console::SjisChar{{'d', 0}, 1}));
  keys.waitingAfter = 1;  // the d comes after a pause
  Calls display;
  console::Console con(keys, display, false);
  std::string answer;
  EXPECT_THROW(con.inputText("Q", answer), console::Break);
  // The question and a, b with more waiting: soon; c read, only d to come:
  // the screen with abc now; d read, nothing waiting: the screen with abcd
  // now; then the end of input.
  EXPECT_EQ("S[Q?]S[Q?]S[Q? a]S[Q? ab]P[Q? abc]P[Q? abcd]", display.log);
}

TEST(KeyWait, AsksForAKeyPausesDiscardsAndWaitsForOne) {
  ScriptedKeyboard keys;
  RecordingDisplay display;
  console::Console con(keys, display, true);
  con.printText("*Break*", LineEnd::kNo);
  keys.type("q");
  con.keyWait();
  EXPECT_EQ(console::rowText(con.screen().text, 1), "*Break*");
  EXPECT_EQ(console::rowText(con.screen().text, 2), "何かキーを押してください");
  EXPECT_EQ(con.screen().text.row(), 3);
  EXPECT_EQ(keys.pauses, 1);
  EXPECT_EQ(keys.discarded, 1u);  // the q was typed ahead
  EXPECT_EQ(keys.reads, 1);       // then one key awaited
}

TEST(KeyWait, LeftOutWhenInputOrOutputIsRedirected) {
  ScriptedKeyboard keys;
  RecordingDisplay display;
  console::Console con(keys, display, false);
  con.keyWait();
  EXPECT_EQ(console::rowText(con.screen().text, 2), "");
  EXPECT_EQ(keys.reads, 0);
  EXPECT_EQ(con.screen().text.row(), 1);
}

}  // namespace
