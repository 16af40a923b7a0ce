// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "console/screen_text.h"
#include "console/sjis.h"
#include "fakes.h"
#include "sim/program.h"

namespace {

using console::KeyKind;
using sim::EndReason;
using testing_support::FakeClock;
using testing_support::RecordingDisplay;
using testing_support::ScriptedKeyboard;

const std::string kMinutesPrompt = "Stop by How minites 1~10 ?";
const std::string kAnglePrompt = "運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。?";
const std::string kStopPrompt = "Are you want to stop now(y/n)??";

struct ProgramRun {
  explicit ProgramRun(bool keyWait = false, sim::ProgramConfig config = sim::orbfineConfig())
      : con(keys, display, keyWait), program(con, clock, config) {}
  EndReason run() { return program.run(); }
  std::string row(int r) const { return console::rowText(con.screen().text, r); }
  // The prompts asked, in order (the cursor's row as each question began).
  std::vector<std::string> prompts() const { return display.prompts; }

  ScriptedKeyboard keys;
  RecordingDisplay display;
  FakeClock clock;
  console::Console con;
  sim::Program program;
};

TEST(ProgramFlow, NAtTheFirstQuestionEndsAtOnce) {
  ProgramRun r(true);
  r.keys.line("n");
  EXPECT_EQ(r.run(), EndReason::kDeclined);
  EXPECT_EQ(r.prompts(), std::vector<std::string>{"実行します (y/n)?"});
  EXPECT_EQ(r.row(1), "実行します (y/n)? n");
  EXPECT_EQ(r.keys.reads, 2);  // "n" and Enter: no key wait
  EXPECT_EQ(r.display.ends, 1);
}

TEST(ProgramFlow, AnythingButNGoesOnToTheMinutesQuestion) {
  for (const char* answer : {"N", "no", "", "  n  ", "\"n\""}) {
    SCOPED_TRACE(answer);
    ProgramRun r;
    r.keys.line(answer);
    const EndReason end = r.run();  // input ends at the minutes question
    // Outer blanks are dropped and a quoted n is the text n.
    const bool isN = std::string(answer) == "  n  " || std::string(answer) == "\"n\"";
    if (isN) {
      EXPECT_EQ(end, EndReason::kDeclined);
    } else {
      EXPECT_EQ(end, EndReason::kBreak);
      ASSERT_EQ(r.prompts().size(), 2u);
      EXPECT_EQ(r.prompts()[1], kMinutesPrompt);
      EXPECT_EQ(r.row(2), kMinutesPrompt + " *Break*");
    }
  }
}

TEST(ProgramFlow, MinutesAnswerIsRoundedAndAskedAgainOutside1To10) {
  struct Case {
    const char* answer;
    bool accepted;
    float minutes;
  };
  const Case cases[] = {{"0.5", true, 1},   {"3.5", true, 4},   {"10.4", true, 10},
                        {"10.5", false, 0}, {"0.49", false, 0}, {"-0.5", false, 0},
                        {"-3", false, 0},   {"", false, 0},     {"1", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ProgramRun r;
    r.keys.line("y").line(c.answer).line("7");
    r.run();
    const auto prompts = r.prompts();
    ASSERT_GE(prompts.size(), 3u);
    EXPECT_EQ(prompts[1], kMinutesPrompt);
    // Asked again without a message: the prompt comes on the next row.
    if (c.accepted) {
      EXPECT_EQ(prompts[2], kAnglePrompt);
      EXPECT_EQ(r.program.flow().checkMinutes, c.minutes);
    } else {
      EXPECT_EQ(prompts[2], kMinutesPrompt);
      EXPECT_EQ(r.program.flow().checkMinutes, 7.0f);
    }
  }
}

TEST(ProgramFlow, MinutesAskedAgainShowNoMessage) {
  ProgramRun r;
  r.keys.line("y").line("11").line("5");
  r.run();
  // The screen as the launch questions began was cleared; look at the
  // minutes questions as they were asked.
  const auto& third = r.display.questions[2];
  EXPECT_EQ(third[1], kMinutesPrompt + " 11");
  EXPECT_EQ(third[2], kMinutesPrompt);
}

// Runs a launch with a clock that advances `secondsPerPass` on every
// reading; each stop question is answered by `answer(index)` and may take
// `answerSeconds` of wall-clock time. Returns the clock texts ("mm:ss") at
// which stop questions came.
struct Schedule {
  Schedule(double start, int every) : startSeconds(start), minutes(every) {}
  double startSeconds;  // seconds since midnight when the minutes answer is accepted
  int minutes;
  double secondsPerPass = 0.25;
  double answerSeconds = 0;
  int questionsWanted = 8;
  long long passLimit = 2'000'000;
  std::function<double(double)> jump = [](double t) { return t; };  // a clock that skips
  std::vector<long long> askedAt;  // seconds since midnight of each stop question

  std::vector<std::string> run() {
    ScriptedKeyboard keys;
    struct StopRecorder final : console::Display {
      void present(const console::Screen& s, console::Moment m) override {
        if (m == console::Moment::kQuestion) onQuestion(s);
      }
      std::function<void(const console::Screen&)> onQuestion;
    } display;
    FakeClock clock;
    double now = startSeconds;
    std::vector<std::string> asked;
    long long readings = 0;
    clock.timeAt = [&](long long) {
      ++readings;
      const double t = jump(now);
      now += secondsPerPass;
      const long long whole = static_cast<long long>(std::floor(t));
      return FakeClock::at(static_cast<int>(whole / 3600 % 24), static_cast<int>(whole / 60 % 60),
                           static_cast<int>(whole % 60));
    };
    console::Console con(keys, display, false);
    sim::Program program(con, clock, sim::orbwideConfig());
    keys.line("y").line(std::to_string(minutes)).line("0").line("1").line("1");
    display.onQuestion = [&](const console::Screen& s) {
      if (console::rowText(s.text, s.text.row()) != kStopPrompt) return;
      const long long whole = static_cast<long long>(std::floor(jump(now - secondsPerPass)));
      char text[8];
      std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60 % 60, whole % 60);
      asked.push_back(text);
      askedAt.push_back(whole);
      now += answerSeconds;
      keys.line(static_cast<int>(asked.size()) >= questionsWanted ? "y" : "");
    };
    // A pass limit keeps a schedule without questions from running forever.
    struct Limit {};
    clock.timeAt = [&, inner = clock.timeAt](long long n) {
      if (readings > passLimit) throw Limit{};
      return inner(n);
    };
    try {
      program.run();
    } catch (const Limit&) {
    }
    return asked;
  }
};

TEST(Checkpoints, StopQuestionsEveryIntervalAcrossTheHour) {
  struct Case {
    const char* name;
    int minute, second, minutes;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"12:34 with 10",
       12,
       34,
       10,
       {"22:34", "32:34", "42:34", "52:34", "02:34", "12:34", "22:34", "32:34"}},
      {"55:30 with 5",
       55,
       30,
       5,
       {"00:30", "05:30", "10:30", "15:30", "20:30", "25:30", "30:30", "35:30"}},
      {"00:00 with 1",
       0,
       0,
       1,
       {"01:00", "02:00", "03:00", "04:00", "05:00", "06:00", "07:00", "08:00"}},
      {"59:59 with 1",
       59,
       59,
       1,
       {"00:59", "01:59", "02:59", "03:59", "04:59", "05:59", "06:59", "07:59"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Schedule s{3 * 3600.0 + c.minute * 60 + c.second, c.minutes};
    EXPECT_EQ(s.run(), c.expect);
  }
}

TEST(Checkpoints, SixtyOneMinuteQuestionsAnHourAndOnWithoutEnd) {
  Schedule s{5 * 3600.0, 1};
  s.secondsPerPass = 0.5;
  s.questionsWanted = 130;
  const auto asked = s.run();
  ASSERT_EQ(asked.size(), 130u);
  EXPECT_EQ(asked[58], "59:00");
  EXPECT_EQ(asked[59], "00:00");
  EXPECT_EQ(asked[129], "10:00");
}

TEST(Checkpoints, AnsweringTimeDoesNotShiftLaterTargets) {
  Schedule s{3 * 3600.0 + 12 * 60 + 34, 10};
  s.answerSeconds = 150;  // each answer takes two and a half minutes
  s.questionsWanted = 4;
  EXPECT_EQ(s.run(), (std::vector<std::string>{"22:34", "32:34", "42:34", "52:34"}));
}

TEST(Checkpoints, AMissedSecondIsMetInTheNextHour) {
  Schedule s{3 * 3600.0 + 12 * 60 + 34, 10};
  s.questionsWanted = 2;
  const double skipFrom = 3 * 3600.0 + 22 * 60 + 34;
  s.jump = [skipFrom](double t) { return (t >= skipFrom && t < skipFrom + 1) ? skipFrom + 1 : t; };
  s.secondsPerPass = 0.5;
  const auto asked = s.run();
  ASSERT_EQ(asked.size(), 2u);
  // With the first target missed, the question comes at 22:34 of the next
  // hour, and the next one ten minutes after it.
  EXPECT_EQ(asked[0], "22:34");
  EXPECT_EQ(asked[1], "32:34");
  ASSERT_EQ(s.askedAt.size(), 2u);
  EXPECT_EQ(s.askedAt[0], static_cast<long long>(skipFrom) + 3600);
  EXPECT_EQ(s.askedAt[1], static_cast<long long>(skipFrom) + 3600 + 600);
}

TEST(Checkpoints, SeveralPassesInTheTargetSecondGiveOneQuestion) {
  Schedule s{3 * 3600.0, 1};
  s.secondsPerPass = 0.001;  // a thousand passes in every second
  s.questionsWanted = 3;
  EXPECT_EQ(s.run(), (std::vector<std::string>{"01:00", "02:00", "03:00"}));
}

TEST(Checkpoints, TargetFollowsTheFormulaWithinTheHour) {
  // Within the hour the target is ((checkMinutes x 100) x checkIndex) +
  // clockStart, in single precision; across it the minute wraps.
  ScriptedKeyboard keys;
  RecordingDisplay display;
  FakeClock clock;
  clock.timeAt = [](long long) { return FakeClock::at(1, 12, 34); };
  console::Console con(keys, display, false);
  sim::Program program(con, clock, sim::orbfineConfig());
  keys.line("y").line("10");
  program.run();  // ends at the launch question
  EXPECT_EQ(program.flow().clockStart, 1234.0f);
  EXPECT_EQ(program.flow().checkIndex, 1.0f);
  EXPECT_EQ(program.checkpointTarget(), 2234.0f);
}

TEST(ProgramFlow, YesAndUpperCaseYGoOnOnlyYEnds) {
  ProgramRun r;
  long long n = 0;
  // Every 4th reading is a new checkpoint: start 00:00, one-minute steps.
  r.clock.timeAt = [&n](long long) {
    const long long k = n++;
    return FakeClock::at(0, static_cast<int>(k / 4 % 60), 0);
  };
  r.keys.line("y").line("1").line("0").line("1").line("1").line("Y").line("yes").line("y");
  EXPECT_EQ(r.run(), EndReason::kStopped);
  const auto prompts = r.prompts();
  ASSERT_EQ(prompts.size(), 8u);
  EXPECT_EQ(prompts[5], kStopPrompt);
  EXPECT_EQ(prompts[6], kStopPrompt);
  EXPECT_EQ(prompts[7], kStopPrompt);
  EXPECT_EQ(r.program.flow().stopAnswer, "y");
  EXPECT_EQ(r.program.flow().checkIndex, 4.0f);
}

TEST(ProgramFlow, ReadClockTakesMinuteAndSecondOnly) {
  ProgramRun r;
  r.clock.timeAt = [](long long) { return FakeClock::at(23, 59, 58); };
  r.keys.line("y").line("3");
  r.run();
  EXPECT_EQ(r.program.flow().clockText, "23:59:58");
  EXPECT_EQ(r.program.flow().minuteText, "59");
  EXPECT_EQ(r.program.flow().secondText, "58");
  EXPECT_EQ(r.program.flow().clockNow, 5958.0f);
  EXPECT_EQ(r.program.flow().clockStart, 5958.0f);
}

TEST(ProgramFlow, DistanceZeroIsReportedAsError11WithAKeyWait) {
  ProgramRun r(true);
  r.keys.line("y").line("1").line("0").line("1").line("0").line("q");
  EXPECT_EQ(r.run(), EndReason::kError);
  EXPECT_EQ(r.row(3), "太陽からの距離。地球の軌道半径が１。。? 0");
  EXPECT_EQ(r.row(4), "");
  EXPECT_EQ(r.row(5), "0 で除算しました(ERR=11)");
  EXPECT_EQ(r.row(6), "module=ORBFINE  at address 1A00:0124");
  EXPECT_EQ(r.row(7), "");  // the key wait begins with a line end
  EXPECT_EQ(r.row(8), "何かキーを押してください");
  EXPECT_EQ(r.program.passes(), 0u);
  EXPECT_EQ(r.keys.pauses, 1);
}

TEST(ProgramFlow, ErrorReportNamesTheProgram) {
  struct Case {
    sim::ProgramConfig config;
    const char* line = nullptr;
  };
  for (const Case& c : {Case{sim::orbfineConfig(), "module=ORBFINE  at address 1A00:0052"},
                        Case{sim::orbwideConfig(), "module=ORBWIDE  at address 1A00:0052"}}) {
    ProgramRun r(false, c.config);
    r.keys.line("y").line("1").line("1e10").line("1").line("1");
    EXPECT_EQ(r.run(), EndReason::kError);
    EXPECT_EQ(r.row(5), "引数が許される範囲ではありません(ERR=5)");
    EXPECT_EQ(r.row(6), c.line);
    EXPECT_EQ(r.row(7), "");  // no key wait with redirected input
  }
}

TEST(ProgramFlow, BreakAtTheMinutesQuestion) {
  ProgramRun r(true);
  r.keys.line("y").type("12").key(KeyKind::kBreak).type("x");
  EXPECT_EQ(r.run(), EndReason::kBreak);
  EXPECT_EQ(r.row(2), kMinutesPrompt + " 12*Break*");
  EXPECT_EQ(r.row(3), "何かキーを押してください");
  EXPECT_EQ(r.display.ends, 1);
}

TEST(ProgramFlow, LaunchQuestionsComeOnAClearedScreen) {
  ProgramRun r;
  r.keys.line("y").line("5").line("0").line("1");
  r.run();
  EXPECT_EQ(r.row(1), kAnglePrompt + " 0");
  EXPECT_EQ(r.row(2), "運動ベクトルの速さ。地球の速度を１。? 1");
  EXPECT_EQ(r.row(3), "太陽からの距離。地球の軌道半径が１。。? *Break*");
  EXPECT_EQ(r.program.orbit().angleDeg, 0.0f);
  EXPECT_EQ(r.program.orbit().speedRel, 1.0f);
}

}  // namespace

namespace {

TEST(ProgramFlow, FirstPassStatusLineAndTheStopQuestionBelowIt) {
  ProgramRun r;
  // The minutes answer is accepted at 00:00; the first pass already reads
  // 01:00, the first checkpoint.
  r.clock.timeAt = [](long long n) { return FakeClock::at(7, n == 0 ? 0 : 1, 0); };
  r.keys.line("y").line("1").line("0").line("1").line("1").line("y");
  EXPECT_EQ(r.run(), sim::EndReason::kStopped);
  EXPECT_EQ(r.program.passes(), 0u);  // ended in the first pass
  const std::string status = r.row(25);
  EXPECT_EQ(status.substr(0, 23), " 1       days accel:1/ ");
  EXPECT_EQ(status.substr(23, 5), "2249.");
  EXPECT_EQ(status.substr(41), "SER     Unit of time 1/ 1 day");
  // The launch questions scrolled away; the stop question stood on row 24
  // and its answer's line end moved it up one row.
  EXPECT_EQ(r.row(23), "Are you want to stop now(y/n)?? y");
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(r.row(row).find('?'), std::string::npos) << row << ": " << r.row(row);
  }
}

TEST(ProgramFlow, AnEscapeEndsInTheOverflowReport) {
  ProgramRun r;
  r.keys.line("y").line("10").line("0").line("1.5").line("1");
  EXPECT_EQ(r.run(), sim::EndReason::kError);
  EXPECT_EQ(r.row(22), "計算結果がオーバーフローしました(ERR=6)");
  EXPECT_EQ(r.row(23), "module=ORBFINE  at address 1A00:0210");
  EXPECT_GT(r.program.passes(), 100u);
}

}  // namespace

namespace {

TEST(ProgramFlow, ALongFineRunShowsTheCorrectlyRoundedDigits) {
  // Launch 0, 1, 1 in ORBFINE with stop questions at chosen passes: field 3
  // of row 25 there, as an independent model of the integrator gives it
  // with correctly rounded powers, sine and cosine. The C library's pow
  // gives other last digits, different again with its fused path switched
  // off (2246.378633525527 at pass 1 000 000, for example).
  struct Stop {
    long long pass;
    std::string field3;
  };
  const Stop stops[] = {{1023, "2247.70114071937"},
                        {1000000, "2246.378633525394"},
                        {3000000, "2241.006046861065"},
                        {4460734, "2241.642589139217"}};
  ProgramRun r;
  // The clock reading of pass n (reading 0 is the minutes answer's) turns
  // one minute on at every chosen pass: one checkpoint each.
  r.clock.timeAt = [&stops](long long n) {
    int minute = 0;
    for (const Stop& s : stops) minute += n >= s.pass;
    return FakeClock::at(7, minute, 0);
  };
  r.keys.line("y").line("1").line("0").line("1").line("1");
  r.keys.line("n").line("n").line("n").line("y");
  EXPECT_EQ(r.run(), EndReason::kStopped);
  EXPECT_EQ(r.program.passes() + 1, 4460734u);  // it ended in the last chosen pass
  const auto& questions = r.display.questions;
  ASSERT_EQ(questions.size(), 5u + std::size(stops));
  for (std::size_t i = 0; i < std::size(stops); ++i) {
    const std::string& row25 = questions[5 + i][24];
    EXPECT_EQ(row25.substr(14, 8), "accel:1/");
    EXPECT_EQ(row25.substr(22, stops[i].field3.size() + 2), " " + stops[i].field3 + " ")
        << "pass " << stops[i].pass << ": " << row25;
  }
}

}  // namespace
