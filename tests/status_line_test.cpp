#include "sim/status_line.h"

#include <gtest/gtest.h>

#include "console/screen_text.h"
#include "fakes.h"
#include "sim/integrator.h"

namespace {

using sim::OrbitState;

class StatusLine : public ::testing::Test {
 protected:
  // Shows a status line for the given values and returns row 25.
  std::string show(float days, double inverseAccel, double inverseStep) {
    OrbitState s;
    s.elapsedDays = days;
    s.accelMagnitude = 1.0 / inverseAccel;
    s.timeStep = 1.0 / inverseStep;
    sim::showStatusLine(con, s);
    return row(25);
  }
  std::string row(int r) const { return console::rowText(con.screen().text, r); }
  // Columns a to b of row 25 (1-based, inclusive), as bytes.
  std::string columns(int a, int b) const {
    return con.screen().text.rowBytes(25).substr(static_cast<std::size_t>(a - 1),
                                                  static_cast<std::size_t>(b - a + 1));
  }

  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingDisplay display;
  console::Console con{keys, display, false};
};

TEST_F(StatusLine, FieldsStandAtTheirColumns) {
  OrbitState s;
  s.elapsedDays = 1.0f;
  s.accelMagnitude = 1.0 / 1234.5678901234567;
  s.timeStep = 1.0;
  sim::showStatusLine(con, s);
  const std::string expect = " 1       days accel:1/ 1234.567890123457 SER     Unit of time 1/ 1 day";
  EXPECT_EQ(row(25), expect);
  EXPECT_EQ(con.screen().text.row(), 24);
  EXPECT_EQ(con.screen().text.column(), 1);
}

TEST_F(StatusLine, FiveLineEndsScrollTheRowsAboveByFive) {
  for (int r = 1; r <= 24; ++r) {
    con.setCursor(r, 1);
    con.printText("row" + std::to_string(r), console::LineEnd::kNo);
  }
  show(1, 2250, 1);
  EXPECT_EQ(row(1), "row6");
  EXPECT_EQ(row(19), "row24");
  for (int r = 20; r <= 24; ++r) EXPECT_EQ(row(r), "");
}

TEST_F(StatusLine, ShorterValuesLeaveOlderCharactersBehind) {
  // The elapsed days of the first passes of the fine build: in pass 7 the
  // value 2 leaves 96875 of pass 6 standing.
  const float days[] = {1, 1.5, 1.75, 1.875, 1.9375, 1.96875, 2, 2.03125};
  const double inverseSteps[] = {1, 2, 4, 8, 16, 32, 32, 32};
  std::vector<std::string> starts;
  for (int i = 0; i < 8; ++i) {
    show(days[i], 2250, inverseSteps[i]);
    starts.push_back(columns(1, 13));
  }
  EXPECT_EQ(starts[5], " 1.96875 days");
  EXPECT_EQ(starts[6], " 2 96875 days");
  EXPECT_EQ(starts[7], " 2.03125 days");
  EXPECT_EQ(columns(65, 71), " 32 day");
}

TEST_F(StatusLine, ADoubledStepLeavesAStaleY) {
  show(1, 2250, 16);
  EXPECT_EQ(columns(65, 71), " 16 day");
  show(1, 2250, 8);
  EXPECT_EQ(columns(65, 71), " 8 dayy");
}

TEST_F(StatusLine, NumberForms) {
  struct Case {
    const char* name;
    float days;
    double inverseAccel, inverseStep;
    int from, to;
    std::string expect;
  };
  const Case cases[] = {
      {"days rounded to seven digits", 100.03125f, 2250, 32, 1, 13, " 100.0313days"},
      {"a step of 2 days", 1, 2250, 0.5, 65, 71, " .5 day"},
      {"days in exponent form under the label", 12345678.0f, 2250, 1, 1, 13, " 1.234568days"},
      {"inverse acceleration under SER", 1, 1.2345678901234567E+19, 1, 23, 44,
       " 1.234567890123457DSER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Console fresh(keys, display, false);
    OrbitState s;
    s.elapsedDays = c.days;
    s.accelMagnitude = 1.0 / c.inverseAccel;
    s.timeStep = 1.0 / c.inverseStep;
    sim::showStatusLine(fresh, s);
    const std::string bytes = fresh.screen().text.rowBytes(25);
    EXPECT_EQ(bytes.substr(c.from - 1, c.to - c.from + 1), c.expect);
  }
}

TEST_F(StatusLine, AStepOf2048DaysWrapsTheLastY) {
  for (int r = 1; r <= 24; ++r) {
    con.setCursor(r, 1);
    con.printText("row" + std::to_string(r), console::LineEnd::kNo);
  }
  show(1, 2250, 1.0 / 2048);
  EXPECT_EQ(columns(65, 80), " .00048828125 da");
  // The y went to row 24, column 1, before the closing line end moved it up.
  EXPECT_EQ(row(23), "y");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(1), "row7");  // six line ends: the wrap and the five
}

TEST_F(StatusLine, AZeroDivisorIsError11) {
  struct Case {
    double accel, step;
  };
  for (const Case& c : {Case{0.0, 1.0}, Case{1e-3, 0.0}}) {
    OrbitState s;
    s.accelMagnitude = c.accel;
    s.timeStep = c.step;
    try {
      sim::showStatusLine(con, s);
      ADD_FAILURE() << "no error";
    } catch (const console::NumberedError& e) {
      EXPECT_EQ(e.number, 11);
    }
  }
}

}  // namespace
