// SPDX-License-Identifier: MIT
// What F12's pictures tell of a run: the program and version, the launch
// as typed (once each answer is read), and the days the status line shows.
#include "app/picture_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/number_text.h"
#include "displays/none/null_display.h"
#include "fakes.h"

namespace {

using displays::picture::PngTexts;

// ORBFINE headless with `answers` (UTF-8 lines), ended after `passes`
// passes of the main loop, or at the question the answers run out at.
struct HeadlessRun {
  HeadlessRun(const std::vector<std::string>& answers, unsigned long long passes)
      : limit(nothing, passes), con(keys, limit, false), program(con, clock, sim::orbfineConfig()) {
    for (const std::string& a : answers) keys.line(a);
  }
  testing_support::ScriptedKeyboard keys;
  displays::none::NullDisplay nothing;
  displays::none::PassLimit limit;
  console::StandingClock clock{console::roundedClockText(12, 0, 0, false)};
  console::Console con;
  sim::Program program;
};

TEST(PictureTexts, ARunningLaunchTellsItsAnswersAsTypedAndTheDaysShown) {
  // A full-width angle and blanks in the speed, as the entry takes them.
  HeadlessRun run({"y", "10", "３０", " 0.9 ", "1"}, 5000);
  EXPECT_THROW(run.program.run(), displays::none::PassesDone);
  const PngTexts texts = app::pictureTexts("ORBFINE", "1.0.0 (git abc1234)",
                                           run.program.launchEntries(), run.con.screen());
  // The days as the number text of the elapsed days shows them: they only
  // grew, so no older digit stands behind them.
  const std::string days(console::formatSingle(run.program.orbit().elapsedDays).view());
  ASSERT_GT(run.program.orbit().elapsedDays, 1.0f);
  const PngTexts expected = {{"Software", "ORBFINE 1.0.0 (git abc1234)"},
                             {"Launch angle", "３０"},
                             {"Launch speed", " 0.9 "},
                             {"Launch distance", "1"},
                             {"Elapsed days", days.substr(1, days.size() - 2)}};
  EXPECT_EQ(texts, expected);
}

TEST(PictureTexts, BeforeTheLaunchOnlyWhatIsKnown) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // the run ends when they run out, at the next question
    PngTexts expected;
  };
  const Case cases[] = {
      {"the first question", {}, {{"Software", "ORBWIDE 2"}}},
      {"the speed question", {"y", "1", "45"}, {{"Software", "ORBWIDE 2"}, {"Launch angle", "45"}}},
      // An answer asked again counts as the one that was read.
      {"an unreadable angle asked again",
       {"y", "1", "x", "12", "1.1"},
       {{"Software", "ORBWIDE 2"}, {"Launch angle", "12"}, {"Launch speed", "1.1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessRun run(c.answers, 1);
    run.program.run();  // the answers run out: a break at the next question
    EXPECT_EQ(app::pictureTexts("ORBWIDE", "2", run.program.launchEntries(), run.con.screen()),
              c.expected);
  }
}

TEST(PictureTexts, TheDaysAreWhatRow25ShowsBeforeDays) {
  struct Case {
    const char* name;
    std::string row;  // written from column 1 of row 25
    std::optional<std::string> days;
  };
  const Case cases[] = {
      {"a status line", " 365.25  days accel:1/ 2240.36 SER", "365.25"},
      {"an older digit left behind", " 12.5 5  days", "12.5 5"},
      // " 1.234567E+07 " written from column 1, then "days" from column 10.
      {"a long number cut by the label", " 1.234567days7 ", "1.234567"},
      {"nothing before the label", "         days", std::nullopt},
      {"no label", " 365.25  dais", std::nullopt},
      {"a blank row", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Screen screen;
    screen.text.moveCursor(25, 1);
    screen.text.writeText(c.row);
    EXPECT_EQ(app::daysShown(screen), c.days);
  }
}

}  // namespace
