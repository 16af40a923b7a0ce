// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "console/screen_text.h"
#include "console/sjis.h"
#include "fakes.h"
#include "sim/deferred_status_line.h"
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
  const std::string expect =
      " 1       days accel:1/ 1234.567890123457 SER     Unit of time 1/ 1 day";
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

// Everything of a text grid that anyone can see: every cell with its kind,
// the cursor, and how often the rows scrolled.
std::string gridState(const console::TextGrid& g) {
  std::string out;
  for (int r = 1; r <= console::TextGrid::kRows; ++r) {
    for (int c = 1; c <= console::TextGrid::kColumns; ++c) {
      out += static_cast<char>(g.at(r, c).byte);
      out += static_cast<char>('0' + static_cast<int>(g.at(r, c).kind));
    }
  }
  out += " cursor " + std::to_string(g.row()) + "," + std::to_string(g.column()) +
         (g.cursorVisible() ? " shown" : "") + " scrolled " + std::to_string(g.scrollCount());
  return out;
}

// The status line written at once on one console and put off on another,
// pass by pass with the same values.
class StatusLineSideBySide {
 public:
  struct Values {
    float days;
    double accel;  // accelMagnitude
    double step;   // timeStep
  };

  // One pass on both; the error, if one was raised (the same on both).
  std::optional<console::NumberedError> pass(const Values& v) {
    OrbitState s;
    s.elapsedDays = v.days;
    s.accelMagnitude = v.accel;
    s.timeStep = v.step;
    std::optional<console::NumberedError> eagerError, lazyError;
    try {
      sim::showStatusLine(eager, s);
    } catch (const console::NumberedError& e) {
      eagerError = e;
    }
    try {
      deferred.show(s);
    } catch (const console::NumberedError& e) {
      lazyError = e;
    }
    EXPECT_EQ(eagerError.has_value(), lazyError.has_value());
    if (eagerError && lazyError) {
      EXPECT_EQ(eagerError->number, lazyError->number);
      EXPECT_EQ(eagerError->address.segment, lazyError->address.segment);
      EXPECT_EQ(eagerError->address.offset, lazyError->address.offset);
    }
    ++passes;
    return eagerError;
  }
  // Looks at both grids; false (with the rows that differ) when they differ.
  ::testing::AssertionResult same() {
    const std::string a = gridState(eager.screen().text);
    const std::string b = gridState(lazy.screen().text);
    if (a == b) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "after pass " << passes << ":\n";
    for (int r = 1; r <= console::TextGrid::kRows; ++r) {
      const std::string ra = console::rowText(eager.screen().text, r);
      const std::string rb = console::rowText(lazy.screen().text, r);
      if (ra != rb)
        failure << "row " << r << " written: \"" << ra << "\"\n       put off: \"" << rb << "\"\n";
    }
    return failure << a.substr(a.find(" cursor")) << " / " << b.substr(b.find(" cursor"));
  }

  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingDisplay display;
  console::Console eager{keys, display, false};
  console::Console lazy{keys, display, false};
  sim::DeferredStatusLine deferred{lazy, sim::Redraw::kLazy};
  long passes = 0;
};

TEST(DeferredStatusLine, PutsPassesOffWhileOnlyRow25IsInUse) {
  StatusLineSideBySide s;
  for (int i = 0; i < 10; ++i) s.pass({static_cast<float>(i), 1e-3, 1.0});
  EXPECT_EQ(s.deferred.keptPasses(), 10);
  EXPECT_TRUE(s.same());
  EXPECT_EQ(s.deferred.keptPasses(), 0);  // looking wrote them
  // Rows above with text: their line ends scroll, so every pass is written.
  for (console::Console* con : {&s.eager, &s.lazy}) {
    con->setCursor(5, 1);
    con->printText("text", console::LineEnd::kNo);
  }
  s.pass({11.0f, 1e-3, 1.0});
  EXPECT_EQ(s.deferred.keptPasses(), 0);
  EXPECT_TRUE(s.same());
  // A field-5 text that could wrap: written at once.
  for (int i = 0; i < 6; ++i) s.pass({12.0f, 1e-3, 1.0});  // the rows above scroll away
  s.pass({13.0f, 1e-3, 4096.0});
  EXPECT_EQ(s.deferred.keptPasses(), 0);
  EXPECT_TRUE(s.same());
}

// Sequences chosen for the characters that shorter texts leave standing.
TEST(DeferredStatusLine, StaleCharactersAsWrittenPassByPass) {
  using Values = StatusLineSideBySide::Values;
  struct Case {
    const char* name;
    std::vector<Values> passes;
  };
  const Case cases[] = {
      {"the fine build's first passes",
       {{1, 1 / 2250.0, 1},
        {1.5f, 1 / 2250.1, 0.5},
        {1.75f, 1 / 2250.2, 0.25},
        {1.875f, 1 / 2250.3, 0.125},
        {1.9375f, 1 / 2250.4, 0.0625},
        {1.96875f, 1 / 2250.5, 0.03125},
        {2, 1 / 2250.6, 0.03125},
        {2.03125f, 1 / 2250.7, 0.03125}}},
      {"an inverse acceleration long enough to pass SER, then short ones",
       {{1, 1 / 1.2345678901234567E+19, 1},
        {1, 1 / 1.2345678901234567E+123, 1},
        {1, 1 / 2250.0, 1},
        {1, 1.0, 1},
        {1, 1 / 2250.360147977656, 1}}},
      {"days in exponent form under the label, then short",
       {{12345678.0f, 1 / 3.0, 1}, {123456.7f, 1 / 3.0, 1}, {2.5f, 1 / 3.0, 1}, {0, 1 / 3.0, 1}}},
      {"a doubled step leaves a y", {{1, 1, 1.0 / 16}, {1, 1, 1.0 / 8}, {1, 1, 1}, {1, 1, 4}}},
      {"the same values pass after pass",
       std::vector<Values>(300, Values{64.4586792f, 1e-4, 1e-6})},
      {"an inverse acceleration with trailing zeros, then full",
       {{3, 1 / 2250.5, 1}, {3, 1 / 2250.25, 1}, {3, 1 / 2250.0, 1}, {3, 1 / 2250.0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked at after every pass, and only at the end.
    for (bool everyPass : {true, false}) {
      StatusLineSideBySide s;
      for (const Values& v : c.passes) {
        s.pass(v);
        if (everyPass) {
          ASSERT_TRUE(s.same());
        }
      }
      ASSERT_TRUE(s.same());
    }
  }
}

// A division that fails raises its error in its pass, after what the line
// writes before it, with everything put off before written first; one
// that does not fail (error 0 here) writes as it does, put off or not.
// Only a zero or subnormal divisor can fail: not every subnormal does.
TEST(DeferredStatusLine, AFailingDivisionIsTheSameErrorAfterTheSameWrites) {
  struct Case {
    const char* name;
    double accel, step;
    int error;
  };
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  constexpr double kSmallest = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {"no acceleration", 0.0, 1.0, 11},
      {"the smallest subnormal acceleration", kSmallest, 1.0, 6},
      {"a subnormal acceleration whose quotient overflows", std::ldexp(1.0, -1024), 1.0, 6},
      {"a subnormal acceleration whose quotient is finite", std::ldexp(1.0, -1023), 1.0, 0},
      {"the largest subnormal acceleration", kSmallestNormal - kSmallest, 1.0, 0},
      {"the smallest normal acceleration", kSmallestNormal, 1.0, 0},
      {"an infinite acceleration: a quotient of 0", std::numeric_limits<double>::infinity(), 1.0,
       0},
      {"an acceleration that is not a number", std::nan(""), 1.0, 6},
      {"no step", 1e-3, 0.0, 11},
      {"a subnormal step", 1e-3, kSmallest, 6},
      {"a subnormal step whose quotient is finite", 1e-3, std::ldexp(1.0, -1023), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusLineSideBySide s;
    for (int i = 1; i <= 40; ++i) s.pass({static_cast<float>(i) * 1.75f, 1.0 / (i * 1e9), 1.0});
    const std::optional<console::NumberedError> error = s.pass({99.0f, c.accel, c.step});
    EXPECT_EQ(error.has_value() ? error->number : 0, c.error);
    EXPECT_TRUE(s.same());
    // The line goes on after a pass that did not fail.
    if (!error) {
      s.pass({100.0f, 1e-3, 1.0});
      EXPECT_TRUE(s.same());
    }
  }
}

// Random values of every size, some repeated, some with few digits, field-5
// texts now and then long enough to wrap, other text on the rows above at
// times, a double-byte character on row 25 once; looked at rarely or often,
// so that a look finds anything from one pass put off to a full store of
// them.
TEST(DeferredStatusLine, RandomPassesLookTheSameWheneverLookedAt) {
  std::mt19937_64 random(20240603);
  auto uniform = [&random](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  long kept = 0;
  for (double lookChance : {0.5, 0.05, 0.002}) {
    SCOPED_TRACE(lookChance);
    StatusLineSideBySide s;
    StatusLineSideBySide::Values v{1.0f, 1e-3, 1.0};
    for (int i = 0; i < 6000; ++i) {
      const double r = uniform(0, 1);
      if (r < 0.3) {
        v.days = static_cast<float>(v.days + v.step);
      } else if (r < 0.4) {
        v.days = static_cast<float>(std::pow(10.0, uniform(-8, 12)));
      } else if (r < 0.45) {
        v.days = static_cast<float>(std::floor(uniform(0, 1000)));
      }
      const double a = uniform(0, 1);
      if (a < 0.6) {
        v.accel = 1.0 / uniform(1000, 3000);
      } else if (a < 0.7) {
        v.accel = std::pow(10.0, uniform(-130, 130));
      } else if (a < 0.8) {
        v.accel = 1.0 / std::floor(uniform(1, 100000));  // short texts
      }                                                  // else the same as before
      const double t = uniform(0, 1);
      if (t < 0.05) {
        v.step = std::ldexp(1.0, static_cast<int>(uniform(-45, 14)));
      } else if (t < 0.1) {
        v.step = std::ldexp(1.0, static_cast<int>(uniform(-6, 3)));
      }
      if (uniform(0, 1) < 0.001) {
        const int row = static_cast<int>(uniform(1, 24));
        for (console::Console* con : {&s.eager, &s.lazy}) {
          con->setCursor(row, 1);
          con->printText("a question", console::LineEnd::kNo);
        }
      }
      if (i == 3000) {
        for (console::Console* con : {&s.eager, &s.lazy}) {
          con->setCursor(25, 70);
          con->printText(console::sjis("日"), console::LineEnd::kNo);
        }
      }
      s.pass(v);
      kept += s.deferred.keptPasses() > 0;
      if (uniform(0, 1) < lookChance) {
        ASSERT_TRUE(s.same());
      }
    }
    ASSERT_TRUE(s.same());
  }
  EXPECT_GT(kept, 1000);  // the lazy line was really lazy most of the time
}

}  // namespace
