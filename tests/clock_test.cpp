// SPDX-License-Identifier: MIT
#include "console/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/system_clock.h"
#include "fakes.h"
#include "sim/program.h"

namespace {

TEST(ClockText, RoundsToTheNearestSecondWithoutWrappingTheHour) {
  struct Case {
    int hour, minute, second;
    bool halfOrMore;  // the fraction of the second is 0.50 or more
    std::string text;
  };
  const Case cases[] = {
      {12, 34, 56, false, "12:34:56"},  // 12:34:56.49
      {12, 34, 56, true, "12:34:57"},   // 12:34:56.50
      {12, 59, 59, true, "13:00:00"},   // 12:59:59.60: clock value 0
      {23, 59, 59, true, "24:00:00"},   // 23:59:59.50: the hour is not wrapped
      {0, 0, 0, false, "00:00:00"},    {9, 5, 59, true, "09:06:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        std::string(console::roundedClockText(c.hour, c.minute, c.second, c.halfOrMore).view()),
        c.text);
  }
}

TEST(SystemClock, GivesEightCharactersOfTheTimeOfDay) {
  displays::SystemClock clock;
  const std::string text(clock.timeOfDay().view());
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
  EXPECT_LE(std::stoi(text.substr(0, 2)), 24);
  EXPECT_LE(std::stoi(text.substr(3, 2)), 59);
  EXPECT_LE(std::stoi(text.substr(6, 2)), 59);
}

// The real clock's text on a source the test controls: the real time in
// whole nanoseconds, read as a coarse clock reads it (the time of the last
// tick), and the local time as UTC.
struct SteppedClock final : console::Clock {
  long long preciseNs = 0;  // the true time of the next reading
  long long stepNs = 0;     // added after every reading: one pass
  long long tickNs = 1;     // the coarse clock's grain
  long long lastPreciseNs = 0;
  int conversions = 0;
  console::TimeOfDayText text{[](void* c, long long seconds) {
                                ++static_cast<SteppedClock*>(c)->conversions;
                                return console::LocalTime{static_cast<int>(seconds / 3600 % 24),
                                                          static_cast<int>(seconds / 60 % 60),
                                                          static_cast<int>(seconds % 60)};
                              },
                              this};

  console::ClockText timeOfDay() override {
    lastPreciseNs = preciseNs;
    const long long coarse = preciseNs - preciseNs % tickNs;
    preciseNs += stepNs;
    return text.at(
        console::WallTime{coarse / 1'000'000'000, static_cast<long>(coarse % 1'000'000'000)});
  }
};

constexpr long long kSecondNs = 1'000'000'000;

TEST(SystemClock, RoundsItsReadingToTheNearestSecondAndConvertsOnlyWhenThatChanges) {
  SteppedClock clock;
  clock.preciseNs = (23 * 3600 + 59 * 60 + 58) * kSecondNs;  // 23:59:58.000
  clock.stepNs = 1'000'000;                                  // a read every millisecond
  std::vector<std::string> shown;
  for (int i = 0; i < 2600; ++i) {
    const std::string text(clock.timeOfDay().view());
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
  // 23:59:58.000 to 00:00:00.599: each text from half a second before its
  // second; the hour is not wrapped where the rounding reaches midnight.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"23:59:58", "23:59:59", "24:00:00", "00:00:00", "00:00:01"}));
  // Two conversions a second (the whole second, the half), not one a read.
  EXPECT_LE(clock.conversions, 6);
}

// A leap second, 23:59:60 in the local time, shows as 23:59:59, and its
// second half rounds on into the next minute as any last second's does.
TEST(SystemClock, ShowsALeapSecondAsTheLastSecondOfItsMinute) {
  struct Case {
    long nanoseconds;
    std::string text;
  };
  const Case cases[] = {{0, "23:59:59"}, {499'999'999, "23:59:59"}, {500'000'000, "24:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nanoseconds);
    console::TimeOfDayText text([](void*, long long) { return console::LocalTime{23, 59, 60}; });
    EXPECT_EQ(std::string(text.at(console::WallTime{1'483'228'826, c.nanoseconds}).view()), c.text);
  }
}

// The main line on the real clock's text, its readings lagging as the
// kernel's coarse clock does, passes 1.3 ms apart: every stop question comes in the
// pass that first reads its target second, never before the second begins
// on the true clock, at most one tick and one pass after it, none skipped,
// across the hour.
TEST(SystemClock, ACoarseClockAsksEachCheckpointInItsSecondNeverEarlyNeverSkipped) {
  for (const long long tickNs : {1LL, 4'000'000LL, 10'000'000LL}) {
    SCOPED_TRACE(tickNs);
    SteppedClock clock;
    // The minutes answer is accepted at 14:59:20.7 true time.
    const long long acceptedNs = (14 * 3600 + 59 * 60 + 20) * kSecondNs + 700'000'000;
    clock.preciseNs = acceptedNs;
    clock.stepNs = 1'300'000;
    clock.tickNs = tickNs;
    testing_support::ScriptedKeyboard keys;
    keys.line("y").line("1");
    struct QuestionTimes final : console::Display {
      void present(const console::Screen&, console::Moment m) override {
        if (m == console::Moment::kQuestion) at.push_back(clock->lastPreciseNs);
      }
      SteppedClock* clock = nullptr;
      std::vector<long long> at;
    } display;
    display.clock = &clock;
    console::Console con(keys, display, false);
    sim::Program program(con, clock, sim::orbwideConfig());
    // The reading of the minutes answer is the clock reference; then the
    // launch and four stop questions, the last answered "y".
    keys.line("0").line("1").line("1").line("n").line("n").line("n").line("y");
    EXPECT_EQ(program.run(), sim::EndReason::kStopped);
    EXPECT_EQ(program.flow().clockStart, 5921.0f);  // 59:20.7 shows 59:21
    // Questions: the first, the minutes, three launch, then the stops.
    ASSERT_EQ(display.at.size(), 9u);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      // Checkpoint k is k minutes after 59:21, in the next hour: its text
      // first shows on the true clock half a second before the second.
      const long long secondBegins =
          acceptedNs - 700'000'000 + k * 60 * kSecondNs + kSecondNs - kSecondNs / 2;
      const long long askedNs = display.at[4 + k];
      EXPECT_GE(askedNs, secondBegins) << "early by " << secondBegins - askedNs << " ns";
      EXPECT_LT(askedNs, secondBegins + tickNs + clock.stepNs)
          << "late by " << askedNs - secondBegins << " ns";
    }
  }
}

}  // namespace
