// SPDX-License-Identifier: MIT
#include "app/pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "console/screen_text.h"
#include "fakes.h"
#include "sim/program.h"

namespace {

using app::PassPacer;

// A monotonic clock that moves only when told: sleeping jumps to the
// deadline, a pass costs what the test says.
class FakeTimer final : public app::PaceTimer {
 public:
  std::int64_t nowNs() override {
    ++reads;
    return now;
  }
  void sleepUntilNs(std::int64_t deadline) override {
    ++sleeps;
    if (deadline > now) now = deadline;
  }
  std::int64_t now = 5'000'000'000;  // any start
  int reads = 0;
  int sleeps = 0;
};

constexpr std::int64_t kSecond = 1'000'000'000;

// Runs passes for `seconds` of fake time, each costing `passCost` ns, and
// gives the start times of the passes.
std::vector<std::int64_t> runFor(PassPacer& pacer, FakeTimer& timer, double seconds,
                                 std::int64_t passCost = 0,
                                 std::int64_t* longestService = nullptr) {
  std::vector<std::int64_t> starts;
  const std::int64_t end = timer.now + static_cast<std::int64_t>(seconds * kSecond);
  std::int64_t lastService = timer.now;
  std::int64_t longest = 0;
  for (;;) {
    pacer.beforePass([&] {
      longest = std::max(longest, timer.now - lastService);
      lastService = timer.now;
    });
    if (timer.now >= end) break;
    starts.push_back(timer.now);
    timer.now += passCost;
    lastService = std::max(lastService, timer.now - passCost);
  }
  if (longestService) *longestService = longest;
  return starts;
}

TEST(Pace, UnpacedNeverLooksAtTheClock) {
  FakeTimer timer;
  PassPacer pacer(timer, 0);
  int services = 0;
  for (int i = 0; i < 1000; ++i) pacer.beforePass([&] { ++services; });
  EXPECT_EQ(timer.reads, 0);
  EXPECT_EQ(timer.sleeps, 0);
  EXPECT_EQ(services, 0);
}

TEST(Pace, RunsTheRateEvenlyAndNoPassEarly) {
  struct Case {
    long long rate;
    std::int64_t passCost;
  };
  for (const Case c : {Case{1, 0}, Case{7, 1000}, Case{59, 0}, Case{60, 0}, Case{100, 0},
                       Case{2000, 500}, Case{10'000, 100}, Case{1'000'000, 200}}) {
    SCOPED_TRACE(c.rate);
    FakeTimer timer;
    PassPacer pacer(timer, c.rate);
    const std::int64_t origin = timer.now;
    std::int64_t longestService = 0;
    const auto starts = runFor(pacer, timer, 4.0, c.passCost, &longestService);
    // Pass n never starts before n / rate seconds: the count over 4 s is
    // the rate's, give or take the pass at the origin and a frame.
    ASSERT_FALSE(starts.empty());
    for (std::size_t n = 0; n < starts.size(); n += 1 + starts.size() / 1000) {
      ASSERT_GE(starts[n] - origin, static_cast<std::int64_t>(n) * kSecond / c.rate) << n;
    }
    const double expected = 4.0 * c.rate;
    EXPECT_GE(static_cast<double>(starts.size()), expected - c.rate / 60.0 - 1);
    EXPECT_LE(static_cast<double>(starts.size()), expected + 1);
    // While it waits, the display is serviced at least once a frame.
    EXPECT_LE(longestService, PassPacer::kFrameNs + c.passCost);
  }
}

TEST(Pace, AtFrameRatesOrMorePassesComeOncePerFrame) {
  FakeTimer timer;
  PassPacer pacer(timer, 2000);
  const auto starts = runFor(pacer, timer, 2.0);
  // Passes that start together form one frame's batch.
  std::map<std::int64_t, int> batches;
  for (std::int64_t t : starts) ++batches[t];
  std::vector<std::int64_t> times;
  for (const auto& [t, count] : batches) {
    times.push_back(t);
    if (t != starts.front()) {
      EXPECT_GE(count, 33);
      EXPECT_LE(count, 34);
    }
  }
  for (std::size_t i = 2; i < times.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), PassPacer::kFrameNs, 1.0);
  }
}

TEST(Pace, BelowFrameRateEachPassHasItsOwnTime) {
  FakeTimer timer;
  PassPacer pacer(timer, 7);
  const auto starts = runFor(pacer, timer, 3.0);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), kSecond / 7.0, 1.0);
  }
}

TEST(Pace, ASlowStretchIsNotFollowedByABurst) {
  FakeTimer timer;
  PassPacer pacer(timer, 10'000);
  runFor(pacer, timer, 0.5);
  // Ten passes of 50 ms each: the loop falls far behind its schedule.
  for (int i = 0; i < 10; ++i) {
    pacer.beforePass([] {});
    timer.now += 50'000'000;
  }
  // Then fast passes again: the few passes already granted and one frame
  // in hand come at once, then the rate; the backlog of about 5 000
  // passes never comes.
  const auto starts = runFor(pacer, timer, 0.1);
  const long long firstFrame = std::count_if(starts.begin(), starts.end(), [&](std::int64_t t) {
    return t < starts.front() + PassPacer::kFrameNs;
  });
  const double frame = 10'000.0 / 60;
  EXPECT_LE(firstFrame, 3 * frame + 3);
  EXPECT_NEAR(static_cast<double>(starts.size()), 1000.0, 2 * frame + 3);
}

TEST(Pace, AWaitAtAQuestionIsNotMadeUpFor) {
  FakeTimer timer;
  PassPacer pacer(timer, 100);
  runFor(pacer, timer, 1.0);
  timer.now += 30 * kSecond;  // the question waited half a minute
  pacer.restart();
  const auto starts = runFor(pacer, timer, 1.0);
  EXPECT_NEAR(static_cast<double>(starts.size()), 100.0, 2.0);
  // The second pass after the wait comes on the next frame, as it would
  // have without the wait.
  EXPECT_GE(starts[1] - starts[0], kSecond / 100);
  EXPECT_LE(starts[1] - starts[0], PassPacer::kFrameNs);
}

TEST(Pace, AChangeWhileWaitingTakesEffectWithinAFrame) {
  FakeTimer timer;
  PassPacer pacer(timer, 1);
  pacer.beforePass([] {});  // the first pass starts at once
  const std::int64_t asked = timer.now;
  bool changed = false;
  pacer.beforePass([&] {
    if (!changed) {
      pacer.setPace(1000);
      changed = true;
    }
  });
  EXPECT_LE(timer.now - asked, PassPacer::kFrameNs);
  // Unpaced from within a wait: returns at once.
  PassPacer slow(timer, 1);
  slow.beforePass([] {});
  const std::int64_t before = timer.now;
  slow.beforePass([&] { slow.setPace(0); });
  EXPECT_LE(timer.now - before, PassPacer::kFrameNs);
}

TEST(Pace, RatesAreClampedAndStepByTens) {
  FakeTimer timer;
  PassPacer pacer(timer);
  pacer.setPace(-5);
  EXPECT_EQ(pacer.pace(), 0);
  pacer.setPace(20'000'000);
  EXPECT_EQ(pacer.pace(), displays::kMaxPace);
  struct Step {
    long long rate, slower, faster;
  };
  for (const Step s :
       {Step{0, 10'000'000, 0}, Step{1, 1, 10}, Step{10, 1, 100}, Step{2000, 1000, 10'000},
        Step{1000, 100, 10'000}, Step{10'000'000, 1'000'000, 0},
        Step{9'999'999, 1'000'000, 10'000'000}, Step{15, 10, 100}}) {
    SCOPED_TRACE(s.rate);
    EXPECT_EQ(displays::slowerPace(s.rate), s.slower);
    EXPECT_EQ(displays::fasterPace(s.rate), s.faster);
  }
}

// What a display sees at every pass: the whole grid and the plane, as one
// number per pass.
// It stands between the console and the display it forwards to, so it
// sees each pass once.
class FingerprintDisplay final : public console::Display {
 public:
  explicit FingerprintDisplay(console::Display& next) : next_(next) {}
  void present(const console::Screen& screen, console::Moment moment) override {
    record(screen);
    next_.present(screen, moment);
  }
  void idle(const console::Screen& screen) override {
    if (++idles % 997 == 0) record(screen);
    next_.idle(screen);
  }
  void record(const console::Screen& screen) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](unsigned char b) { h = (h ^ b) * 1099511628211ull; };
    for (int r = 1; r <= console::TextGrid::kRows; ++r) {
      for (char c : console::rowText(screen.text, r)) mix(static_cast<unsigned char>(c));
    }
    const std::uint8_t* p = screen.plane.data();
    for (int i = 0; i < console::Plane::kWidth * console::Plane::kHeight; ++i) mix(p[i]);
    seen.push_back({idles, h});
  }
  long long idles = 0;
  std::vector<std::pair<long long, std::uint64_t>> seen;

 private:
  console::Display& next_;
};

TEST(Pace, PacedAndUnpacedRunsShowTheSameScreensAtTheSamePasses) {
  // A stop question after 30 000 passes (the clock moves a second every
  // 500 readings), answered "n", then the end of input at the next.
  auto run = [](long long pace) {
    testing_support::ScriptedKeyboard keys;
    keys.line("y").line("1").line("30").line("1.2").line("1.1").line("n");
    testing_support::FakeClock clock;
    clock.timeAt = [](long long call) {
      const long long s = call / 500;
      return testing_support::FakeClock::at(12, static_cast<int>(s / 60 % 60),
                                            static_cast<int>(s % 60));
    };
    testing_support::RecordingDisplay shown;
    FakeTimer timer;
    PassPacer pacer(timer, pace);
    app::PacedDisplay paced(shown, pacer);
    FingerprintDisplay fingerprints(pace ? static_cast<console::Display&>(paced) : shown);
    console::Console con(keys, fingerprints, false);
    sim::Program program(con, clock, sim::orbfineConfig());
    program.run();
    return std::make_pair(fingerprints.seen, timer.now);
  };
  const auto [unpaced, unpacedTime] = run(0);
  const auto [paced, pacedTime] = run(1'000'000);
  ASSERT_GT(unpaced.size(), 60u);
  EXPECT_EQ(paced, unpaced);
  // The paced run took its time: about 60 000 passes at a million a second.
  EXPECT_GE(pacedTime - 5'000'000'000, 50'000'000);
}

}  // namespace
