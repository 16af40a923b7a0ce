// SPDX-License-Identifier: MIT
// The lazy main loop against the eager one: the same launches run side by
// side, one writing the status line and moving the marker in full on every
// pass, one writing and drawing only what can be seen. Whatever either
// shows is compared bit for bit: the whole text grid (cells, their kinds,
// the cursor, the scroll count) and the whole plane, at every question, key
// wait and end, and at passes chosen at random, alone or in bursts of
// looks pass after pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/screen_text.h"
#include "fakes.h"
#include "sim/program.h"

namespace {

using console::KeyKind;
using console::Moment;
using testing_support::FakeClock;
using testing_support::ScriptedKeyboard;

std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// What a look saw, and when.
struct Look {
  unsigned long long pass;  // passes of the loop so far
  int moment;               // a Moment, or -1 for a look during the loop
  std::uint64_t text;       // digest of the grid
  std::uint64_t plane;      // digest of the plane
  std::string row25;        // for the message when they differ
  bool operator==(const Look& o) const {
    return pass == o.pass && moment == o.moment && text == o.text && plane == o.plane;
  }
};

std::uint64_t textDigest(const console::TextGrid& g) {
  std::uint64_t h = 1469598103934665603ULL;
  auto add = [&h](std::uint64_t v) { h = mix(h ^ v); };
  for (int r = 1; r <= console::TextGrid::kRows; ++r) {
    for (int c = 1; c <= console::TextGrid::kColumns; ++c) {
      add(static_cast<std::uint64_t>(g.at(r, c).byte) << 8 |
          static_cast<std::uint64_t>(g.at(r, c).kind));
    }
  }
  add(static_cast<std::uint64_t>(g.row()));
  add(static_cast<std::uint64_t>(g.column()));
  add(g.cursorVisible() ? 1 : 0);
  add(g.scrollCount());
  return h;
}

std::uint64_t planeDigest(const console::Plane& p) {
  // Four lanes, so that the multiplications need not wait for each other.
  constexpr std::size_t kWords = console::Plane::kWidth * console::Plane::kHeight / 8;
  std::uint64_t h[4] = {1, 2, 3, 4};
  for (std::size_t i = 0; i < kWords; i += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t w;
      std::memcpy(&w, p.data() + 8 * (i + lane), 8);
      h[lane] = (h[lane] ^ w) * 0x100000001B3ULL + (h[lane] >> 29);
    }
  }
  return mix(mix(mix(h[0]) ^ h[1]) ^ h[2]) ^ h[3];
}

// Looks at every moment the console shows the screen, and during the loop
// at passes that depend only on the seed and the pass: the same in both
// runs of a launch.
class LookingDisplay final : public console::Display {
 public:
  explicit LookingDisplay(std::uint64_t seed) : seed_(seed) {}
  void present(const console::Screen& screen, Moment moment) override {
    look(screen, static_cast<int>(moment));
  }
  void idle(const console::Screen& screen) override {
    ++idles_;
    // Now and then, and pass after pass for a stretch every so often.
    const std::uint64_t r = mix(seed_ ^ idles_);
    const bool burst = (mix(seed_ + (idles_ >> 10)) & 7) == 0 && r % 3 == 0;
    if (r % 1000 < 3 || burst) look(screen, -1);
  }
  std::vector<Look> looks;

 private:
  void look(const console::Screen& screen, int moment) {
    looks.push_back({idles_, moment, textDigest(screen.text), planeDigest(screen.plane),
                     console::rowText(screen.text, 25)});
  }
  std::uint64_t seed_;
  unsigned long long idles_ = 0;
};

struct Launch {
  const char* name;
  sim::ProgramConfig config;
  std::function<void(ScriptedKeyboard&)> script;
  long long readsPerSecond;  // the clock moves one second every so many passes
};

struct Outcome {
  sim::EndReason end{};
  unsigned long long passes = 0;
  std::vector<Look> looks;
  std::uint64_t kept = 0;
  std::uint64_t writtenAtOnce = 0;
  std::uint64_t planeChanges = 0;
};

Outcome runOnce(const Launch& launch, sim::Redraw redraw, std::uint64_t seed) {
  ScriptedKeyboard keys;
  launch.script(keys);
  LookingDisplay display(seed);
  FakeClock clock;
  clock.timeAt = [&launch](long long call) {
    const long long second = 12 * 3600 + call / launch.readsPerSecond;
    return FakeClock::at(static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                         static_cast<int>(second % 60));
  };
  console::Console con(keys, display, true);
  Outcome out;
  {
    sim::Program program(con, clock, launch.config, redraw);
    out.end = program.run();
    out.passes = program.passes();
    out.kept = program.statusLine().passesKept();
    out.writtenAtOnce = program.statusLine().passesWrittenAtOnce();
  }
  out.planeChanges = con.screen().plane.changes();
  out.looks = std::move(display.looks);
  return out;
}

// The opening answers with a stop question every minute; then `stops`.
std::function<void(ScriptedKeyboard&)> launchWith(const char* angle, const char* speed,
                                                  const char* distance,
                                                  const std::vector<const char*>& stops) {
  return [=](ScriptedKeyboard& keys) {
    keys.line("y").line("1").line(angle).line(speed).line(distance);
    for (const char* s : stops) keys.line(s);
    keys.line("x");  // the key of a key wait
  };
}

TEST(LazyAgainstEager, EveryLaunchShowsTheSameAtEveryLook) {
  const sim::ProgramConfig fine = sim::orbfineConfig();
  const sim::ProgramConfig wide = sim::orbwideConfig();
  const Launch launches[] = {
      {"steady orbit, fine", fine, launchWith("0", "1", "1", {"n", "y"}), 200},
      {"steady orbit, wide", wide, launchWith("0", "1", "1", {"n", "n", "y"}), 200},
      {"rosette", fine, launchWith("30", "1.2", "1.1", {"n", "y"}), 200},
      {"a slow ellipse close to the Sun", wide, launchWith("3", "0.5", "1.3", {"n", "n", "y"}),
       300},
      {"escape to the overflow report", fine, launchWith("0", "1.5", "1", {}), 200},
      {"fast escape", wide, launchWith("45", "30", "0.5", {}), 200},
      {"fall into the Sun, the days stall", fine, launchWith("0", "0", "1", {"n", "y"}), 300},
      {"fall, wide", wide, launchWith("0", "0", "1", {"y"}), 300},
      {"at the Sun", fine, launchWith("0", "1", "0", {}), 200},
      {"angle out of range", fine, launchWith("1E10", "1", "1", {}), 200},
      {"reversed", fine, launchWith("30", "-1.2", "-0.8", {"n", "y"}), 200},
      {"far off the plane", fine, launchWith("10", "1", "1E30", {"y"}), 200},
      {"very close to the Sun", fine, launchWith("0", "1", "1E-6", {"y"}), 200},
      {"far out, the step's text wraps on every pass", wide,
       launchWith("0", "0.03", "1000", {"n", "y"}), 200},
      {"hard angle", wide, launchWith("-3598.319", "1", "1", {"n", "y"}), 200},
      {"break at a stop question", wide,
       [](ScriptedKeyboard& keys) {
         keys.line("y").line("1").line("0").line("1").line("1").line("n").type("ab");
         keys.key(KeyKind::kBreak).line("x");
       },
       200},
      {"end of input at a stop question", fine, launchWith("0", "1.3", "1", {"n"}), 200},
  };
  std::uint64_t seed = 1;
  std::uint64_t kept = 0;
  std::uint64_t writtenAtOnce = 0;
  unsigned long long passes = 0;
  std::uint64_t lazyDrawing = 0;
  std::uint64_t eagerDrawing = 0;
  for (const Launch& launch : launches) {
    SCOPED_TRACE(launch.name);
    ++seed;
    const Outcome eager = runOnce(launch, sim::Redraw::kEager, seed);
    const Outcome lazy = runOnce(launch, sim::Redraw::kLazy, seed);
    EXPECT_EQ(eager.end, lazy.end);
    EXPECT_EQ(eager.passes, lazy.passes);
    ASSERT_EQ(eager.looks.size(), lazy.looks.size());
    for (std::size_t i = 0; i < eager.looks.size(); ++i) {
      const Look& a = eager.looks[i];
      const Look& b = lazy.looks[i];
      ASSERT_EQ(a, b) << "look " << i << " of " << eager.looks.size() << " at pass " << a.pass
                      << " (moment " << a.moment << "), text "
                      << (a.text == b.text ? "same" : "differs") << ", plane "
                      << (a.plane == b.plane ? "same" : "differs") << "\n  eager row 25: \""
                      << a.row25 << "\"\n  lazy  row 25: \"" << b.row25 << "\"";
    }
    // The eager run really was eager: it kept nothing.
    EXPECT_EQ(eager.kept, 0u);
    kept += lazy.kept;
    writtenAtOnce += lazy.writtenAtOnce;
    passes += lazy.passes;
    // Every run ends with a look: an end, an error report's key wait.
    ASSERT_FALSE(lazy.looks.empty());
    EXPECT_NE(lazy.looks.back().moment, -1);
    lazyDrawing += lazy.planeChanges;
    eagerDrawing += eager.planeChanges;
  }
  // The lazy runs were lazy most of the time, and wrote at once too; the
  // marker was mostly left alone.
  EXPECT_GT(kept, passes / 2);
  EXPECT_GT(writtenAtOnce, 100u);
  EXPECT_LT(lazyDrawing, eagerDrawing / 2);
}

}  // namespace
