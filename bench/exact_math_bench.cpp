// SPDX-License-Identifier: MIT
// The cost of the integrator's two powers per pass: the correctly rounded
// powThreeHalves + powOneHalf against the C library's pow(s, 1.5) +
// pow(s, 0.5), on the sums of squares of real orbits (an Earth-like one, a
// rosette, a fall toward the Sun). Two measures: independent calls (the
// throughput a processor gets when it can overlap them) and calls chained
// one on the result of the other (the latency, as in the integrator, where
// each pass waits for the last). The target: ours within 1.5 x of the C
// library's.
//
//   orbit_exact_math_bench [REPETITIONS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/exact_math.h"
#include "sim/integrator.h"

namespace {

struct Inputs {
  std::vector<double> position;      // x^2 + y^2 + z^2, to the power 1.5
  std::vector<double> acceleration;  // ax^2 + ay^2 + az^2, to the power 0.5
};

// The sums the integrator raises to its powers, pass by pass.
void record(Inputs& in, float angle, float speed, float distance, int passes) {
  sim::OrbitState s;
  s.gravParam = sim::kGravParam;
  s.timeStep = sim::kStartTimeStep;
  s.stepTolerance = sim::kFineTolerance;
  s.angleDeg = angle;
  s.speedRel = speed;
  s.distanceRel = distance;
  sim::setInitialState(s);
  for (int i = 0; i < passes; ++i) {
    const sim::Vector3& p = s.position;
    in.position.push_back((p.x * p.x + p.y * p.y) + p.z * p.z);
    sim::integrateStep(s);
    const sim::Vector3& a = s.acceleration;
    in.acceleration.push_back((a.x * a.x + a.y * a.y) + a.z * a.z);
    sim::finishStep(s);
    sim::adaptTimeStep(s);
  }
}

struct Library {
  static double threeHalves(double s) { return std::pow(s, 1.5); }
  static double oneHalf(double s) { return std::pow(s, 0.5); }
};
struct Ours {
  static double threeHalves(double s) { return sim::powThreeHalves(s); }
  static double oneHalf(double s) { return sim::powOneHalf(s); }
};

// Nanoseconds per pass (both powers), the best of the repetitions.
template <typename F>
double independent(const Inputs& in, int repetitions, double& sink) {
  double best = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (std::size_t i = 0; i < in.position.size(); ++i) {
      sum += F::threeHalves(in.position[i]) + F::oneHalf(in.acceleration[i]);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(in.position.size()));
    sink += sum;
  }
  return best;
}

template <typename F>
double chained(const Inputs& in, int repetitions, double& sink) {
  double best = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    double last = 0;
    for (std::size_t i = 0; i < in.position.size(); ++i) {
      // Each input waits for the result before it (last x 0 is 0, but the
      // processor cannot know that beforehand).
      const double cube = F::threeHalves(in.position[i] + last * 0.0);
      last = F::oneHalf(in.acceleration[i] + cube * 0.0);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(in.position.size()));
    sink += last;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Inputs in;
  record(in, 0, 1, 1, 200000);
  record(in, 30, 1.2f, 1.1f, 200000);
  record(in, 0, 0, 1, 100000);
  double sink = 0;
  constexpr double kTarget = 1.5;
  std::printf("powers per pass, %zu passes of real orbits, ns per pass (best of %d)\n",
              in.position.size(), repetitions);
  std::printf("%-34s %10s %10s %8s %s\n", "", "C library", "ours", "ratio", "target 1.5 x");
  const double libraryFree = independent<Library>(in, repetitions, sink);
  const double oursFree = independent<Ours>(in, repetitions, sink);
  const double libraryChained = chained<Library>(in, repetitions, sink);
  const double oursChained = chained<Ours>(in, repetitions, sink);
  auto line = [&](const char* what, double library, double ours) {
    const double ratio = ours / library;
    std::printf("%-34s %10.2f %10.2f %8.2f %s\n", what, library, ours, ratio,
                ratio <= kTarget ? "MET" : "MISS");
  };
  line("independent calls (throughput)", libraryFree, oursFree);
  line("chained calls (latency)", libraryChained, oursChained);
  std::printf("(checksum %g)\n", sink);
  return 0;
}
