// SPDX-License-Identifier: MIT
// exhaustive_trig: the simulator's single sine and cosine of every single
// argument below 2^27 in magnitude (the range the integrator accepts), both
// signs, compared bit for bit with the correctly rounded values of GNU MPFR.
//
//   exhaustive_trig [THREADS [LIMIT]]
//
// THREADS defaults to every core. LIMIT, a positive single, checks only the
// arguments below it in magnitude (a quick look). Prints the number checked,
// the mismatches (the first ones in full), how often the slow path had to
// decide, the smallest reduced argument and the time; exits 1 on any
// mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "mpfr_oracle.h"
#include "sim/exact_math.h"

namespace {

namespace detail = sim::exact_detail;

constexpr std::uint32_t kChunk = 1u << 20;

struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
  std::uint64_t slowSin = 0;
  std::uint64_t slowCos = 0;
  double smallestReduced = 1.0;
  float smallestReducedAt = 0.0f;
  std::vector<float> slowSinArguments;
  std::vector<float> slowCosArguments;
  std::vector<float> mismatchArguments;
};

void checkChunk(std::uint32_t first, std::uint32_t end, oracle::Mpfr& mpfr, Tally& t) {
  for (std::uint32_t bits = first; bits < end; ++bits) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const float x = std::bit_cast<float>(bits | sign);
      const float s = sim::sinSingle(x);
      const float c = sim::cosSingle(x);
      const oracle::Mpfr::SinCos expected = mpfr.sinCos(x);
      ++t.checked;
      if (std::bit_cast<std::uint32_t>(s) != std::bit_cast<std::uint32_t>(expected.sin) ||
          std::bit_cast<std::uint32_t>(c) != std::bit_cast<std::uint32_t>(expected.cos)) {
        ++t.mismatches;
        if (t.mismatchArguments.size() < 20) t.mismatchArguments.push_back(x);
      }
      if (x != 0 && !detail::sinFastPath(x).decided) {
        ++t.slowSin;
        t.slowSinArguments.push_back(x);
      }
      if (!detail::cosFastPath(x).decided) {
        ++t.slowCos;
        t.slowCosArguments.push_back(x);
      }
      if (sign == 0 && x >= 0.5f) {
        const double r = std::fabs(detail::reduce(x).r.hi);
        if (r < t.smallestReduced) {
          t.smallestReduced = r;
          t.smallestReducedAt = x;
        }
      }
    }
  }
}

void printSome(const char* what, std::vector<float> arguments) {
  std::sort(arguments.begin(), arguments.end(),
            [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  std::printf("%s:", what);
  for (std::size_t i = 0; i < arguments.size() && i < 12; ++i) std::printf(" %a", arguments[i]);
  if (arguments.size() > 12) std::printf(" ... %a", arguments.back());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1]))
                                    : std::max(1u, std::thread::hardware_concurrency());
  const float limit = argc > 2 ? std::strtof(argv[2], nullptr) : 0x1p27f;
  if (threads < 1 || !(limit > 0) || limit > 0x1p27f) {
    std::fputs("usage: exhaustive_trig [THREADS [LIMIT]]  (LIMIT up to 134217728)\n", stderr);
    return 2;
  }
  // Every non-negative single below the limit, by its bits; the sign is
  // added in checkChunk.
  const std::uint32_t end = std::bit_cast<std::uint32_t>(limit);
  const auto start = std::chrono::steady_clock::now();

  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint32_t> done{0};
  std::vector<Tally> tallies(threads);
  std::mutex progress;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      oracle::Mpfr mpfr;
      for (;;) {
        const std::uint32_t first = next.fetch_add(kChunk);
        if (first >= end) break;
        checkChunk(first, std::min(end, first + kChunk), mpfr, tallies[i]);
        const std::uint32_t chunks = ++done;
        if (chunks % 64 == 0) {
          const std::lock_guard lock(progress);
          const double seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          std::fprintf(stderr, "%5.1f%% after %.0f s\n", 100.0 * chunks * double(kChunk) / end,
                       seconds);
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();

  Tally total;
  for (const Tally& t : tallies) {
    total.checked += t.checked;
    total.mismatches += t.mismatches;
    total.slowSin += t.slowSin;
    total.slowCos += t.slowCos;
    if (t.smallestReduced < total.smallestReduced) {
      total.smallestReduced = t.smallestReduced;
      total.smallestReducedAt = t.smallestReducedAt;
    }
    total.slowSinArguments.insert(total.slowSinArguments.end(), t.slowSinArguments.begin(),
                                  t.slowSinArguments.end());
    total.slowCosArguments.insert(total.slowCosArguments.end(), t.slowCosArguments.begin(),
                                  t.slowCosArguments.end());
    total.mismatchArguments.insert(total.mismatchArguments.end(), t.mismatchArguments.begin(),
                                   t.mismatchArguments.end());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("arguments checked: %llu (|x| < %a, both signs), sine and cosine of each\n",
              static_cast<unsigned long long>(total.checked), static_cast<double>(limit));
  std::printf("mismatches: %llu\n", static_cast<unsigned long long>(total.mismatches));
  for (float x : total.mismatchArguments) {
    oracle::Mpfr mpfr;
    const oracle::Mpfr::SinCos e = mpfr.sinCos(x);
    std::printf("  x = %a: sine %a (correctly rounded %a), cosine %a (correctly rounded %a)\n", x,
                sim::sinSingle(x), e.sin, sim::cosSingle(x), e.cos);
  }
  std::printf("slow paths: sine %llu, cosine %llu\n",
              static_cast<unsigned long long>(total.slowSin),
              static_cast<unsigned long long>(total.slowCos));
  printSome("  sine's", total.slowSinArguments);
  printSome("  cosine's", total.slowCosArguments);
  std::printf("smallest reduced argument: %a (2^%.1f), at x = %a\n", total.smallestReduced,
              std::log2(total.smallestReduced), total.smallestReducedAt);
  std::printf("time: %.1f s on %u threads\n", seconds, threads);
  return total.mismatches == 0 ? 0 : 1;
}
