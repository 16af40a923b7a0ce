// SPDX-License-Identifier: MIT
// The browser page's display, keyboard and clock in process, over a fake
// page: what the page is asked to paint, the keys its events give, the
// cursor's blink, the pause, the note after a run, and the time of day.
#include "displays/web/web_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/web/clock_across_pauses.h"
#include "app/web/page_pace.h"
#include "console/console.h"
#include "console/sjis.h"
#include "displays/none/null_display.h"
#include "displays/picture/compositor.h"
#include "displays/web/page_clock.h"
#include "displays/web/page_keys.h"
#include "fakes.h"
#include "sim/program.h"
#include "test_names.h"

namespace displays::web {
namespace {

using app::PagePaceTimer;
using console::Break;
using console::Console;
using console::roundedClockText;
using console::SjisCodec;
using testing_support::FakeClock;

// A page whose time moves only when the display waits: each wait runs to
// its timeout, or to the next event the test scheduled, whichever comes
// first.
class FakePage final : public Page {
 public:
  void paint(const std::uint8_t* rgba, const PaintFacts& facts) override {
    ++paints;
    const std::size_t bytes =
        static_cast<std::size_t>(picture::kFrameWidth) * picture::kFrameHeight * 4;
    lastRgba.assign(rgba, rgba + bytes);
    if (facts.unlit != nullptr) {
      lastUnlit.assign(facts.unlit, facts.unlit + bytes);
      if (firstUnlit.empty()) {
        firstUnlit = lastUnlit;
        firstRgba = lastRgba;
      }
    } else {
      lastUnlit.clear();
    }
    const int cursorRow = facts.cursorRow, cursorColumn = facts.cursorColumn;
    lastCursor = {cursorRow, cursorColumn};
    cursors.push_back(lastCursor);
    paintTimes.push_back(monotonic);
    const std::size_t i =
        (static_cast<std::size_t>(probe.second) * picture::kFrameWidth + probe.first) * 4;
    probed.push_back(static_cast<std::uint32_t>(rgba[i]) << 16 |
                     static_cast<std::uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
  }
  void showText(const std::string& rows) override {
    ++texts;
    lastText = rows;
    textLog.push_back(rows);
  }
  void yield(std::uint64_t passes) override {
    countTurn();
    ++yields;
    lastPasses = passes;
  }
  bool waitForEvent(int timeoutMs) override {
    countTurn();
    ++waits;
    EXPECT_GT(timeoutMs, 0);
    longestWait = std::max(longestWait, timeoutMs);
    waitTimeouts.push_back(timeoutMs);
    if (queue.empty()) {
      double until = monotonic + timeoutMs;
      if (!scheduled.empty() && scheduled.front().at < until) until = scheduled.front().at;
      // Shown again, the page ends the wait.
      if (isHidden && showAtMs > monotonic && showAtMs < until) until = showAtMs;
      monotonic = std::max(monotonic, until);
    }
    if (showAtMs >= 0.0 && monotonic >= showAtMs) isHidden = false;
    while (!scheduled.empty() && scheduled.front().at <= monotonic) {
      queue.push_back(scheduled.front().event);
      scheduled.pop_front();
    }
    // A wait that nothing ends would hang the test: fail it instead.
    if (waits > 100000) throw std::runtime_error("the display waits for ever");
    return !queue.empty();
  }
  bool takeEvent(PageEvent& event) override {
    if (queue.empty()) return false;
    event = queue.front();
    queue.pop_front();
    return true;
  }
  void beep() override { ++beeps; }
  void showRunEnded(bool ended) override { endedShown.push_back(ended); }
  void sleep(double ms) override {
    countTurn();
    sleeps.push_back(ms);
    monotonic += ms;
  }
  long long pace() override { return chosenPace; }
  void announce(const std::string& text) override { said.push_back(text); }
  bool hidden() override { return isHidden; }
  bool nextAnswer(std::string& utf8) override {
    if (answers.empty()) return false;
    utf8 = answers.front();
    answers.pop_front();
    return true;
  }
  void answered(const std::string& utf8) override { given.push_back(utf8); }
  PauseSpan lastPause() override { return pause; }
  double nowMs() override {
    ++nowCalls;
    return wall;
  }
  LocalTime localTime(double ms) override {
    ++localTimeCalls;
    const long long s = static_cast<long long>(ms / 1000.0) % 86400;
    return LocalTime{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                     static_cast<int>(s % 60)};
  }
  double monotonicMs() override { return monotonic; }

  // As if the page had let the browser run.
  void letTheBrowserRun() { countTurn(); }

  // Typed now (waiting for the next readKey).
  FakePage& type(std::string_view utf8) {
    queue.push_back(PageEvent{PageEventKind::kText, std::string(utf8)});
    return *this;
  }
  FakePage& key(PageEventKind kind) {
    queue.push_back(PageEvent{kind, {}});
    return *this;
  }
  // Typed `afterMs` from now.
  void typeLater(double afterMs, PageEvent event) {
    scheduled.push_back({monotonic + afterMs, std::move(event)});
  }

  struct Scheduled {
    double at;
    PageEvent event;
  };
  std::deque<PageEvent> queue;
  std::deque<Scheduled> scheduled;
  double monotonic = 1000.0;
  double wall = 0.0;
  int paints = 0;
  int texts = 0;
  std::string lastText;
  std::vector<std::string> textLog;
  int yields = 0;
  int waits = 0;
  int beeps = 0;
  int longestWait = 0;
  int localTimeCalls = 0;
  int nowCalls = 0;
  std::uint64_t lastPasses = 0;
  std::vector<std::uint8_t> lastRgba;
  std::pair<int, int> lastCursor{-1, -1};
  std::vector<double> paintTimes;
  std::vector<std::pair<int, int>> cursors;  // of every paint
  std::pair<int, int> probe{0, 0};           // a pixel recorded at every paint
  std::vector<std::uint32_t> probed;
  std::vector<bool> endedShown;
  std::vector<double> sleeps;  // the paced loop's sleeps, ms
  std::vector<int> waitTimeouts;
  long long chosenPace = 0;             // the page's pace control
  std::vector<std::uint8_t> lastUnlit;  // the last frame without the cursor, if one waited
  std::vector<std::uint8_t> firstRgba, firstUnlit;  // of the first paint with a cursor
  std::vector<std::string> said;                    // announced
  bool isHidden = false;
  double showAtMs = -1.0;           // the page shows again when a wait reaches it
  std::deque<std::string> answers;  // the address's
  std::vector<std::string> given;   // entries ended with Enter
  PauseSpan pause;
};

// The RGBA bytes the page should be given for a composed frame.
std::vector<std::uint8_t> rgbaOf(const picture::RgbFrame& frame) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t p : frame) {
    out.push_back(static_cast<std::uint8_t>(p >> 16));
    out.push_back(static_cast<std::uint8_t>(p >> 8));
    out.push_back(static_cast<std::uint8_t>(p));
    out.push_back(0xFF);
  }
  return out;
}

std::uint32_t rgbAt(const std::vector<std::uint8_t>& rgba, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * picture::kFrameWidth + x) * 4;
  return static_cast<std::uint32_t>(rgba[i]) << 16 | static_cast<std::uint32_t>(rgba[i + 1]) << 8 |
         rgba[i + 2];
}

Key charKey(const char* utf8) { return Key::character(SjisCodec::instance().fromUtf8(utf8)); }

struct EventCase {
  const char* what;
  PageEvent event;
  std::vector<Key> keys;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.what; }

class PageEventKeys : public ::testing::TestWithParam<EventCase> {};

TEST_P(PageEventKeys, GiveTheirKeys) {
  const EventCase& c = GetParam();
  const std::vector<Key> keys = keysOfPageEvent(c.event);
  ASSERT_EQ(keys.size(), c.keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(keys[i] == c.keys[i]) << "key " << i;
}

const Key kEnterKey = Key::of(KeyKind::kEnter);

// GCC 12 at -O3 (the benchmarks' Release build) misreads the strings of
// this table of aggregates as uninitialized or overlapping.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
INSTANTIATE_TEST_SUITE_P(
    Cases, PageEventKeys,
    ::testing::Values(
        EventCase{"typed digits",
                  {PageEventKind::kText, "1.5"},
                  {charKey("1"), charKey("."), charKey("5")}},
        EventCase{"a composition committed",
                  {PageEventKind::kText, "地球"},
                  {charKey("地"), charKey("球")}},
        EventCase{"half-width katakana", {PageEventKind::kText, "ｱ"}, {charKey("ｱ")}},
        EventCase{"outside Shift JIS",
                  {PageEventKind::kText, "a😀"},
                  {charKey("a"), Key::of(KeyKind::kRefused)}},
        EventCase{"bytes that are no UTF-8 cost one key each",
                  {PageEventKind::kText, "\xE3\x81z"},
                  {Key::of(KeyKind::kRefused), Key::of(KeyKind::kRefused), charKey("z")}},
        EventCase{"pasted lines",
                  {PageEventKind::kText, "y\r\n1\n0\r"},
                  {charKey("y"), kEnterKey, charKey("1"), kEnterKey, charKey("0"), kEnterKey}},
        EventCase{"controls",
                  {PageEventKind::kText, "\t\x03"},
                  {Key::of(KeyKind::kIgnored), Key::of(KeyKind::kBreak)}},
        EventCase{"Enter", {PageEventKind::kEnter, ""}, {kEnterKey}},
        EventCase{"Backspace", {PageEventKind::kBackspace, ""}, {Key::of(KeyKind::kBackspace)}},
        EventCase{"Delete", {PageEventKind::kDelete, ""}, {Key::of(KeyKind::kDelete)}},
        EventCase{"Left", {PageEventKind::kLeft, ""}, {Key::of(KeyKind::kLeft)}},
        EventCase{"Right", {PageEventKind::kRight, ""}, {Key::of(KeyKind::kRight)}},
        EventCase{"Home", {PageEventKind::kHome, ""}, {Key::of(KeyKind::kHome)}},
        EventCase{"End", {PageEventKind::kEnd, ""}, {Key::of(KeyKind::kEnd)}},
        EventCase{"CTRL+C", {PageEventKind::kBreak, ""}, {Key::of(KeyKind::kBreak)}},
        EventCase{"Escape", {PageEventKind::kOtherKey, ""}, {Key::of(KeyKind::kIgnored)}}),
    [](const auto& info) { return testing_support::nameOfDescription(info.param.what); });
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(WebDisplay, PaintsTheCompositorsFrameAndSaysWhereTheEntryIs) {
  FakePage page;
  page.type("n").key(PageEventKind::kEnter);
  WebDisplay display(page);
  Console con(display, display, true);
  FakeClock clock;
  sim::Program program(con, clock, sim::orbfineConfig());
  EXPECT_EQ(program.run(), sim::EndReason::kDeclined);

  // The last frame is the opening screen as the window shows it.
  picture::RgbFrame expected;
  picture::compose(con.screen(), true, expected);
  EXPECT_TRUE(page.lastRgba == rgbaOf(expected));
  EXPECT_EQ(rgbAt(page.lastRgba, 317, 200), 0xFFFF00u);  // the Sun's ring
  EXPECT_EQ(rgbAt(page.lastRgba, 400, 200), 0xFFFFFFu);  // the axis
  // After the answer no entry waits: no cursor for an input method.
  EXPECT_EQ(page.lastCursor, std::make_pair(0, 0));
  // The text beside the canvas: the question and its answer on row 1, the
  // captions on rows 10 and 12, 25 rows in all.
  const std::string& text = page.lastText;
  EXPECT_EQ(text.substr(0, text.find('\n')), "実行します (y/n)? n");
  EXPECT_NE(text.find("\n\n\n\n\n\n\n\n                                                           "
                      "運動ベクトルの角度。\n\n"
                      "                                                           春分点の方向\n"),
            std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

TEST(WebDisplay, AWaitingEntryIsPaintedOnceWithTheCursorLitAndWithout) {
  FakePage page;
  WebDisplay display(page);
  Console con(display, display, true);
  // "a? " and then the cursor at row 1, column 4: its underline is the
  // last two pixel rows of that cell.
  page.probe = {24, 15};
  // Nothing typed for 1.6 s, then "n" and Enter.
  page.typeLater(1600, PageEvent{PageEventKind::kText, "n"});
  page.typeLater(1600, PageEvent{PageEventKind::kEnter, ""});
  std::string answer;
  con.inputText("a", answer);
  EXPECT_EQ(answer, "n");
  // The question is painted once, the cursor lit (the picture's frame),
  // and nothing while nobody types: the page blinks the cursor from the
  // frame without it. Then the "n".
  ASSERT_GE(page.paintTimes.size(), 2u);
  EXPECT_DOUBLE_EQ(page.paintTimes[1] - page.paintTimes[0], 1600.0);
  EXPECT_EQ(page.probed[0], 0xFFFFFFu);
  // The page was told where the entry's cursor stood, for an input method
  // and the blink, and where it went with the typed "n".
  EXPECT_EQ(page.cursors[0], std::make_pair(1, 4));
  EXPECT_EQ(page.cursors.back(), std::make_pair(1, 5));
  // The waits were long ones: the program slept until the key came.
  EXPECT_GE(page.longestWait, 1000);
  EXPECT_LE(page.waits, 4);
  // The text went to the page when it changed (at the question, with the
  // "n").
  EXPECT_EQ(page.texts, 2);
}

TEST(WebDisplay, TheUnlitFrameDiffersFromTheLitOneInTheCursorsUnderlineAlone) {
  FakePage page;
  WebDisplay display(page);
  Console con(display, display, true);
  page.typeLater(100, PageEvent{PageEventKind::kText, "n"});
  page.typeLater(100, PageEvent{PageEventKind::kEnter, ""});
  std::string answer;
  con.inputText("a", answer);
  // The question's frames: the cursor at row 1, column 4 (x 24 to 31).
  ASSERT_EQ(page.cursors[0], std::make_pair(1, 4));
  const std::vector<std::uint8_t>& lit = page.firstRgba;
  const std::vector<std::uint8_t>& unlit = page.firstUnlit;
  ASSERT_EQ(lit.size(), unlit.size());
  int underline = 0, elsewhere = 0;
  for (int y = 0; y < picture::kFrameHeight; ++y) {
    for (int x = 0; x < picture::kFrameWidth; ++x) {
      if (rgbAt(lit, x, y) == rgbAt(unlit, x, y)) continue;
      const bool inUnderline = y >= 14 && y <= 15 && x >= 24 && x < 32;
      (inUnderline ? underline : elsewhere)++;
    }
  }
  EXPECT_EQ(underline, 16);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(rgbAt(lit, 24, 15), 0xFFFFFFu);
  // Once the entry is done no cursor waits: no unlit frame.
  EXPECT_EQ(page.cursors.back(), std::make_pair(1, 5));
  page.paints = 0;
  display.present(con.screen(), console::Moment::kEnd);
  EXPECT_TRUE(page.lastUnlit.empty());
}

TEST(WebDisplay, TheLoopYieldsAtTheFrameRateAndPaintsWhatItDrew) {
  FakePage page;
  page.type("y\n1\n0\n1\n1\n");
  WebDisplay display(page);
  Console con(display, display, true);
  // The stop question after 300 000 passes of the real loop (some 30
  // revolutions), answered y.
  FakeClock clock;
  clock.timeAt = [](long long call) {
    return call < 300'000 ? FakeClock::at(12, 0, 0) : FakeClock::at(12, 1, 0);
  };
  page.typeLater(10, PageEvent{PageEventKind::kText, "y\n"});
  sim::Program program(con, clock, sim::orbfineConfig());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(program.run(), sim::EndReason::kStopped);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(display.passes(), program.passes());
  EXPECT_GT(page.lastPasses, 0u);  // the page's figure of passes
  EXPECT_LE(page.lastPasses, program.passes());
  // About 60 yields a second of the loop, never many more; at least one.
  EXPECT_GE(page.yields, 1);
  EXPECT_LE(page.yields, 62.0 * seconds + 2);
  // The orbit's trail was painted: the last frame shows the white ring of
  // radius 120 around the Sun, and the status line.
  picture::RgbFrame expected;
  picture::compose(con.screen(), true, expected);
  EXPECT_TRUE(page.lastRgba == rgbaOf(expected));
  // The trail 120 pixels left of the Sun, where no axis runs.
  EXPECT_TRUE(rgbAt(page.lastRgba, 199, 200) == 0xFFFFFFu ||
              rgbAt(page.lastRgba, 200, 200) == 0xFFFFFFu);
  EXPECT_EQ(rgbAt(page.lastRgba, 260, 200), 0x000000u);
}

TEST(WebDisplay, APacedLoopSleepsInThePageAtThePaceOfItsControl) {
  FakePage page;
  page.chosenPace = 1000;
  page.type("y\n1\n0\n1\n1\n");
  WebDisplay display(page);
  PagePaceTimer timer(page);
  app::PassPacer pacer(timer);
  display.setPaceControl(&pacer);
  EXPECT_EQ(pacer.pace(), 1000);  // the control's pace from the start
  app::PacedDisplay paced(display, pacer);
  Console con(display, paced, true);
  // A stop question after 3 000 passes, answered y: three seconds of the
  // page's clock at a thousand passes a second, slept in the page.
  FakeClock clock;
  clock.timeAt = [](long long call) {
    return call < 3000 ? FakeClock::at(12, 0, 0) : FakeClock::at(12, 1, 0);
  };
  page.type("y\n");
  sim::Program program(con, clock, sim::orbfineConfig());
  const double start = page.monotonic;
  EXPECT_EQ(program.run(), sim::EndReason::kStopped);
  EXPECT_NEAR(page.monotonic - start, 3000.0, 100.0);
  EXPECT_GT(page.sleeps.size(), 150u);  // about one a frame
  for (const double ms : page.sleeps) EXPECT_LE(ms, 17.0);
}

TEST(WebDisplay, AChangeOfThePaceControlIsTakenAtTheNextFrame) {
  FakePage page;
  WebDisplay display(page);
  Console con(display, display, true);
  PagePaceTimer timer(page);
  app::PassPacer pacer(timer);
  display.setPaceControl(&pacer);
  EXPECT_EQ(pacer.pace(), 0);
  page.chosenPace = 100;
  display.idle(con.screen());  // the first look is a frame
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 100000 && pacer.pace() == 0; ++i) display.idle(con.screen());
  EXPECT_EQ(pacer.pace(), 100);
  page.chosenPace = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 100000 && pacer.pace() != 0; ++i) display.idle(con.screen());
  EXPECT_EQ(pacer.pace(), 0);
}

TEST(WebDisplay, KeysTypedBeforeAQuestionAnswerIt) {
  FakePage page;
  // Typed while the loop ran: a digit, then CTRL+C.
  page.type("7").key(PageEventKind::kBreak);
  WebDisplay display(page);
  Console con(display, display, false);
  float minutes = 0.0f;
  EXPECT_THROW(con.inputNumber("Stop by How minites 1~10 ", minutes), Break);
  EXPECT_EQ(testing_support::screenRows(con)[0], "Stop by How minites 1~10 ? 7*Break*");
}

TEST(WebDisplay, ThePauseKeepsThePageAliveAndTheKeysForTheDiscard) {
  FakePage page;
  WebDisplay display(page);
  page.typeLater(100, PageEvent{PageEventKind::kText, "x"});
  const double start = page.monotonic;
  display.pause();
  EXPECT_GE(page.monotonic - start, 500.0);
  EXPECT_LE(page.monotonic - start, 501.0);
  // The key typed in the pause is thrown away by the discard that follows
  // it; a key typed after it is read.
  display.discardTypeahead();
  page.type("k");
  EXPECT_TRUE(display.readKey() == charKey("k"));
}

TEST(WebDisplay, AnotherRunWaitsForAKeyTypedAfterTheEnd) {
  FakePage page;
  WebDisplay display(page);
  page.type("stale");  // typed before the run ended: no key for the next
  page.typeLater(3000, PageEvent{PageEventKind::kOtherKey, ""});
  const double start = page.monotonic;
  display.awaitAnotherRun();
  EXPECT_GE(page.monotonic - start, 3000.0);
  EXPECT_EQ(page.endedShown, (std::vector<bool>{true, false}));
}

TEST(WebDisplay, AnnouncesEachQuestionItsMessagesAndTheEndOnce) {
  FakePage page;
  // y, a minutes answer that is no number, then 2, then CTRL+C at the
  // angle; the key wait's key after its pause.
  page.type("y\nabc\n2\n").key(PageEventKind::kBreak);
  page.typeLater(2000, PageEvent{PageEventKind::kOtherKey, ""});
  WebDisplay display(page);
  Console con(display, display, true);
  FakeClock clock;
  sim::Program program(con, clock, sim::orbfineConfig());
  EXPECT_EQ(program.run(), sim::EndReason::kBreak);
  page.typeLater(10, PageEvent{PageEventKind::kOtherKey, ""});
  display.awaitAnotherRun();
  const std::string angle = "運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。?";
  // The figure's captions come before the first question; what was typed
  // is not said again, nor is the status line's row.
  EXPECT_EQ(page.said, (std::vector<std::string>{
                           "運動ベクトルの角度。 春分点の方向 実行します (y/n)?",
                           "Stop by How minites 1~10 ?",
                           "再入力してください Stop by How minites 1~10 ?",
                           angle,
                           angle + " *Break* 何かキーを押してください",
                           "The run has ended: press a key to run the program again.",
                       }));
}

TEST(WebDisplay, TypesTheAnswersOfTheAddressAtTheirQuestions) {
  FakePage page;
  // A bad answer is asked again and takes the next one; the last answers
  // the stop question.
  page.answers = {"y", "1", "0", "1,5", "1", "1", "y"};
  WebDisplay display(page);
  Console con(display, display, true);
  FakeClock clock;
  clock.timeAt = [](long long call) {
    return call < 1000 ? FakeClock::at(12, 0, 0) : FakeClock::at(12, 1, 0);
  };
  sim::Program program(con, clock, sim::orbfineConfig());
  EXPECT_EQ(program.run(), sim::EndReason::kStopped);
  EXPECT_EQ(program.passes(), 999u);
  // The screen once the launch was typed, as the text beside the canvas
  // had it (the stop question scrolls it later).
  std::string atStop;
  for (const std::string& t : page.textLog) {
    if (t.find("。。? 1") != std::string::npos && atStop.empty()) atStop = t;
  }
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = atStop.find('\n', at)) != std::string::npos; at = end + 1) {
    rows.push_back(atStop.substr(at, end - at));
  }
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? 0");
  EXPECT_EQ(rows[1], "運動ベクトルの速さ。地球の速度を１。? 1,5");
  EXPECT_EQ(rows[2], "再入力してください");
  EXPECT_EQ(rows[3], "運動ベクトルの速さ。地球の速度を１。? 1");
  EXPECT_EQ(rows[4], "太陽からの距離。地球の軌道半径が１。。? 1");
  // Each question showed a moment before its answer was typed.
  EXPECT_EQ(std::count(page.waitTimeouts.begin(), page.waitTimeouts.end(), 300), 7);
  // Every entry, the bad one too, went back to the page for its link.
  EXPECT_EQ(page.given, (std::vector<std::string>{"y", "1", "0", "1,5", "1", "1", "y"}));
}

TEST(WebDisplay, AHiddenPageIsNotDrawnAndIsDrawnWhenShownAgain) {
  FakePage page;
  page.isHidden = true;
  WebDisplay display(page);
  Console con(display, display, true);
  // At a question: no frame and no blink while hidden.
  page.typeLater(3000, PageEvent{PageEventKind::kText, "n"});
  page.typeLater(3000, PageEvent{PageEventKind::kEnter, ""});
  std::string answer;
  con.inputText("a", answer);
  EXPECT_EQ(page.paints, 0);
  // The main loop while hidden: passes run, nothing is painted; shown
  // again, the next frame paints.
  for (int i = 0; i < 200000; ++i) display.idle(con.screen());
  EXPECT_EQ(page.paints, 0);
  EXPECT_GT(page.yields, 0);
  page.isHidden = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 200000 && page.paints == 0; ++i) display.idle(con.screen());
  EXPECT_EQ(page.paints, 1);
  // A question that comes while hidden is drawn when the page shows
  // again, before anything is typed.
  page.isHidden = true;
  const double start = page.monotonic;
  page.showAtMs = start + 1500;
  page.typeLater(5000, PageEvent{PageEventKind::kText, "y"});
  page.typeLater(5000, PageEvent{PageEventKind::kEnter, ""});
  con.inputText("b", answer);
  ASSERT_GT(page.paints, 1);
  EXPECT_GE(page.paintTimes[1], start + 1500);
  EXPECT_LT(page.paintTimes[1], start + 5000);
}

TEST(ClockAcrossPauses, AStopQuestionDueDuringAPauseComesAtTheFirstPassAfterIt) {
  // One minute between stop questions from 12:00:10: the first is due at
  // 12:01:10. The loop pauses after pass 500 until `resumed`, where the
  // clock then stands. The fake page's local time is UTC.
  struct Case {
    const char* what;
    int resumedHour, resumedMinute, resumedSecond;
    bool asked;  // at pass 501; else none by pass 3000
  };
  const Case cases[] = {
      {"the due second inside the pause", 12, 3, 0, true},
      {"the pause ends on the due second", 12, 1, 10, true},
      {"the pause ends before it", 12, 1, 9, false},
      {"a pause of two hours holds it", 14, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePage page;
    // The launch, and y for the stop question when it comes.
    page.type("y\n1\n0\n1\n1\ny\n");
    WebDisplay display(page);
    displays::none::PassLimit limited(display, 3000);
    Console con(display, limited, true);
    const double startMs = (12 * 3600 + 10) * 1000.0;
    const double resumedMs =
        ((c.resumedHour * 60 + c.resumedMinute) * 60 + c.resumedSecond) * 1000.0;
    FakeClock inner;
    // Reading 0 is the minutes answer's; pass k reads the k-th after it.
    inner.timeAt = [&](long long call) {
      if (call == 500) {
        // The page lets the browser run after this pass, and is paused.
        page.pause = PauseSpan{1, startMs + 200.0, resumedMs};
        page.letTheBrowserRun();
      }
      const long long s = static_cast<long long>((call <= 500 ? startMs : resumedMs) / 1000.0);
      return FakeClock::at(static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                           static_cast<int>(s % 60));
    };
    app::ClockAcrossPauses clock(page, inner);
    sim::Program program(con, clock, sim::orbfineConfig());
    clock.watch(&program);
    if (c.asked) {
      EXPECT_EQ(program.run(), sim::EndReason::kStopped);
      EXPECT_EQ(program.passes(), 500u);  // the question at pass 501 ended it
    } else {
      EXPECT_THROW(program.run(), displays::none::PassesDone);
    }
  }
}

TEST(PageClock, RoundsTheBrowsersTimeToTheNearestSecond) {
  FakePage page;
  PageClock clock(page);
  struct Case {
    double ms;  // of the day, the fake page's local time being UTC
    const char* text;
  };
  const Case cases[] = {
      {(12 * 3600 + 34 * 60 + 56) * 1000.0 + 499, "12:34:56"},
      {(12 * 3600 + 34 * 60 + 56) * 1000.0 + 500, "12:34:57"},
      {(12 * 3600 + 59 * 60 + 59) * 1000.0 + 600, "13:00:00"},
      {(23 * 3600 + 59 * 60 + 59) * 1000.0 + 500, "24:00:00"},
      {0.0, "00:00:00"},
  };
  for (const Case& c : cases) {
    page.wall = c.ms;
    EXPECT_EQ(clock.timeOfDay().view(), c.text) << c.ms;
  }
}

TEST(PageClock, ConvertsToLocalTimeOnlyWhenTheShownSecondChanges) {
  FakePage page;
  PageClock clock(page);
  page.wall = 5000.0;
  for (int i = 0; i < 1000; ++i) {
    page.wall += 0.25;  // 250 ms, within one shown second
    (void)clock.timeOfDay();
  }
  EXPECT_EQ(page.localTimeCalls, 1);
  page.wall = 5600.0;  // rounds up now
  EXPECT_EQ(clock.timeOfDay().view(), "00:00:06");
  EXPECT_EQ(page.localTimeCalls, 2);
}

// A main loop between two turns of the browser, asking the time on every
// pass: `fast` passes of `fastMs` each, then `slow` of `slowMs`, from the
// moment `startMs` on a clock that moves in whole milliseconds as the
// browser's does. Gives the texts shown and how far behind the browser's
// clock each was (the time since the clock was last read).
struct LoopRun {
  std::vector<std::string> shown, exact;
  std::vector<double> lagMs;
};

LoopRun runLoop(double startMs, int fast, double fastMs, int slow, double slowMs) {
  FakePage page;
  PageClock clock(page);
  LoopRun run;
  double now = startMs;
  double lastRead = -1.0;
  int reads = page.nowCalls;
  for (int i = 0; i < fast + slow; ++i) {
    page.wall = std::floor(now);
    const ClockText text = clock.timeOfDay();
    if (page.nowCalls != reads) {
      reads = page.nowCalls;
      lastRead = now;
    }
    const double s = std::floor(now / 1000.0);
    run.shown.emplace_back(text.view());
    run.exact.emplace_back(roundedClockText(static_cast<int>(s / 3600),
                                            static_cast<int>(s / 60) % 60, static_cast<int>(s) % 60,
                                            now - s * 1000.0 >= 500.0)
                               .view());
    run.lagMs.push_back(now - lastRead);
    now += i < fast ? fastMs : slowMs;
  }
  return run;
}

TEST(PageClock, ReadsSeldomYetStaysWithinTwoMillisecondsOfTheBrowsersClock) {
  struct Case {
    const char* what;
    int fast;
    double fastMs;
    int slow;
    double slowMs;
  };
  // Each crosses 12:00:00.500, where the shown second changes.
  const Case cases[] = {
      {"a million passes a second", 100'000, 0.001, 0, 0.0},
      {"ten thousand a second", 10'000, 0.01, 0, 0.0},
      {"a slow loop", 1'000, 0.1, 0, 0.0},
      // A loop that slows down tenfold catches up within some 20 ms.
      {"slowing down", 40'000, 0.001, 6'000, 0.01},
  };
  for (const Case& c : cases) {
    const LoopRun run = runLoop((12 * 3600) * 1000.0 + 460.0, c.fast, c.fastMs, c.slow, c.slowMs);
    const std::size_t n = run.shown.size();
    std::size_t reads = 0;
    double worst = 0.0;
    // Past the catching up, the last 20 ms of the run.
    const std::size_t settled = c.slow ? n - static_cast<std::size_t>(20.0 / c.slowMs) : 0;
    for (std::size_t i = settled; i < n; ++i) worst = std::max(worst, run.lagMs[i]);
    for (std::size_t i = 0; i < n; ++i) reads += run.lagMs[i] == 0.0;
    EXPECT_LE(worst, 2.0) << c.what;
    EXPECT_EQ(run.shown.back(), "12:00:01") << c.what;
    EXPECT_EQ(run.exact.back(), "12:00:01") << c.what;
    // Shown late only within 2 ms of the change.
    for (std::size_t i = settled; i < n; ++i) {
      if (run.shown[i] != run.exact[i]) {
        EXPECT_LE(run.lagMs[i], 2.0) << c.what << " pass " << i;
      }
    }
    if (c.fastMs < 0.01) {
      EXPECT_LT(reads, n / 50) << c.what << ": read on every pass";
    }
  }
}

TEST(PageClock, ReadsAfreshAfterThePageLetTheBrowserRun) {
  FakePage page;
  PageClock clock(page);
  page.wall = 1000.0 * (12 * 3600);
  for (int i = 0; i < 10'000; ++i) (void)clock.timeOfDay();  // a long stride by now
  EXPECT_EQ(clock.timeOfDay().view(), "12:00:00");
  // A question waited a minute: the first reading after it is the new time.
  page.waitForEvent(60'000);
  page.wall += 60'000.0;
  EXPECT_EQ(clock.timeOfDay().view(), "12:01:00");
}

}  // namespace
}  // namespace displays::web
