// SPDX-License-Identifier: MIT
#include "console/unsigned128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using console::Unsigned128;

#if defined(__SIZEOF_INT128__)

__extension__ typedef unsigned __int128 Native;

Native native(Unsigned128 v) { return (static_cast<Native>(v.high()) << 64) | v.low(); }

Unsigned128 halves(Native v) {
  return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)};
}

// The values where carries, borrows and shifts cross the halves, the
// powers of ten the number text divides by, and random ones of every width.
std::vector<Native> values() {
  const Native one = 1;
  std::vector<Native> v = {0,
                           1,
                           2,
                           3,
                           10,
                           0xFFFF'FFFFu,
                           one << 32,
                           (one << 32) + 1,
                           (one << 63) - 1,
                           one << 63,
                           (one << 64) - 1,
                           one << 64,
                           (one << 64) + 1,
                           (one << 96) - 1,
                           (one << 127) - 1,
                           one << 127,
                           ~static_cast<Native>(0),
                           ~static_cast<Native>(0) - 1};
  Native ten = 1;
  for (int i = 0; i <= 38; ++i, ten *= 10) {
    v.push_back(ten);
    v.push_back(ten - 1);
  }
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 300; ++i) {
    const Native bits = (static_cast<Native>(random()) << 64) | random();
    const int width = static_cast<int>(random() % 129);
    v.push_back(width == 0 ? 0 : bits >> (128 - width));
  }
  return v;
}

TEST(Unsigned128, AgreesWithTheCompilersOwnType) {
  const std::vector<Native> all = values();
  for (const Native a : all) {
    const Unsigned128 x = halves(a);
    ASSERT_EQ(native(x), a);
    int width = 0;
    for (Native r = a; r != 0; r >>= 1) ++width;
    ASSERT_EQ(x.bitWidth(), width);
    ASSERT_EQ(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(a));
    for (int places = 0; places < 128; ++places) {
      ASSERT_EQ(native(x << places), a << places) << places;
      ASSERT_EQ(native(x >> places), a >> places) << places;
    }
    ASSERT_EQ(
        native(Unsigned128::product(static_cast<std::uint64_t>(a),
                                    static_cast<std::uint64_t>(a >> 64))),
        static_cast<Native>(static_cast<std::uint64_t>(a)) * static_cast<std::uint64_t>(a >> 64));
    for (const Native b : all) {
      const Unsigned128 y = halves(b);
      ASSERT_EQ(native(x + y), a + b);
      ASSERT_EQ(native(x - y), a - b);
      ASSERT_EQ(native(x * y), a * b);
      ASSERT_EQ(native(x & y), a & b);
      ASSERT_EQ(x == y, a == b);
      ASSERT_EQ(x < y, a < b);
      ASSERT_EQ(x > y, a > b);
      if (b != 0) {
        ASSERT_EQ(native(x / y), a / b);
        ASSERT_EQ(native(x % y), a % b);
      }
    }
  }
}

#else

TEST(Unsigned128, AgreesWithTheCompilersOwnType) {
  GTEST_SKIP() << "this compiler has no 128-bit integer type to hold it against";
}

#endif

}  // namespace
