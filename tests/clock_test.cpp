#include "console/clock.h"

#include <gtest/gtest.h>

#include <string>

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
      {0, 0, 0, false, "00:00:00"},
      {9, 5, 59, true, "09:06:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(std::string(console::roundedClockText(c.hour, c.minute, c.second, c.halfOrMore).view()),
              c.text);
  }
}

TEST(SystemClock, GivesEightCharactersOfTheTimeOfDay) {
  console::SystemClock clock;
  const std::string text(clock.timeOfDay().view());
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
  EXPECT_LE(std::stoi(text.substr(0, 2)), 24);
  EXPECT_LE(std::stoi(text.substr(3, 2)), 59);
  EXPECT_LE(std::stoi(text.substr(6, 2)), 59);
}

}  // namespace
