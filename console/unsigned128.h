// SPDX-License-Identifier: MIT
// An unsigned integer of 128 bits made of two 64-bit halves, for the exact
// products and quotients of the number text on processors whose compiler
// has no 128-bit integer type (32-bit ARM and x86 among them). It does
// only what that needs: +, -, *, / and % modulo 2^128, shifts by 0 to 127
// places, & and comparisons, all constexpr. Where the compiler has its own
// type the number text uses that, and the tests hold the two side by side.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace console {

class Unsigned128 {
 public:
  constexpr Unsigned128() = default;
  // Implicit, like a built-in integer's widening.
  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr Unsigned128(std::uint64_t low) : low_(low) {}
  constexpr Unsigned128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  // The low 64 bits, as the cast of a built-in integer gives them.
  constexpr explicit operator std::uint64_t() const { return low_; }

  // The full product of two 64-bit numbers, from four 32-bit ones.
  static constexpr Unsigned128 product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow32 = 0xFFFF'FFFFu;
    const std::uint64_t a0 = a & kLow32, a1 = a >> 32;
    const std::uint64_t b0 = b & kLow32, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // At most 3 (2^32 - 1): no carry is lost.
    const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
  }

  // The number of bits up to the highest one (0 for 0).
  constexpr int bitWidth() const {
    return high_ != 0 ? 64 + static_cast<int>(std::bit_width(high_))
                      : static_cast<int>(std::bit_width(low_));
  }

  friend constexpr Unsigned128 operator+(Unsigned128 a, Unsigned128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1u : 0u), low};
  }
  friend constexpr Unsigned128 operator-(Unsigned128 a, Unsigned128 b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1u : 0u), a.low_ - b.low_};
  }
  friend constexpr Unsigned128 operator*(Unsigned128 a, Unsigned128 b) {
    Unsigned128 p = product(a.low_, b.low_);
    p.high_ += a.high_ * b.low_ + a.low_ * b.high_;  // the rest lies beyond 2^128
    return p;
  }
  friend constexpr Unsigned128 operator&(Unsigned128 a, Unsigned128 b) {
    return {a.high_ & b.high_, a.low_ & b.low_};
  }
  // Shifts by 0 to 127 places, as a built-in integer's are defined.
  friend constexpr Unsigned128 operator<<(Unsigned128 a, int places) {
    if (places == 0) return a;
    // (The analyzer loses a caller's bound on places, 1 to 126 from a
    // negated exponent, and sees a shift by more than 63 here.)
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
    if (places >= 64) return {a.low_ << (places - 64), 0};
    return {(a.high_ << places) | (a.low_ >> (64 - places)), a.low_ << places};
  }
  friend constexpr Unsigned128 operator>>(Unsigned128 a, int places) {
    if (places == 0) return a;
    if (places >= 64) return {0, a.high_ >> (places - 64)};
    return {a.high_ >> places, (a.low_ >> places) | (a.high_ << (64 - places))};
  }
  friend constexpr Unsigned128 operator/(Unsigned128 a, Unsigned128 b) {
    Unsigned128 remainder;
    return divide(a, b, remainder);
  }
  friend constexpr Unsigned128 operator%(Unsigned128 a, Unsigned128 b) {
    Unsigned128 remainder;
    divide(a, b, remainder);
    return remainder;
  }

  constexpr Unsigned128& operator*=(Unsigned128 b) { return *this = *this * b; }
  constexpr Unsigned128& operator<<=(int places) { return *this = *this << places; }
  constexpr Unsigned128& operator>>=(int places) { return *this = *this >> places; }

  // High half first: the order of the values.
  friend constexpr bool operator==(Unsigned128, Unsigned128) = default;
  // (clang-tidy 14 sees a literal 0 in the defaulted comparison.)
  // NOLINTNEXTLINE(modernize-use-nullptr)
  friend constexpr std::strong_ordering operator<=>(Unsigned128, Unsigned128) = default;

 private:
  // Long division, one quotient bit a step from the divisor's highest bit
  // aligned with the dividend's; a divisor of 0 gives 0 and the dividend
  // (the built-in types leave that undefined, and nothing here divides by
  // zero).
  static constexpr Unsigned128 divide(Unsigned128 dividend, Unsigned128 divisor,
                                      Unsigned128& remainder);

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

constexpr Unsigned128 Unsigned128::divide(Unsigned128 dividend, Unsigned128 divisor,
                                          Unsigned128& remainder) {
  remainder = dividend;
  if (divisor == 0 || dividend < divisor) return 0;
  if (divisor.high_ == 0 && dividend.high_ == 0) {
    remainder = dividend.low_ % divisor.low_;
    return dividend.low_ / divisor.low_;
  }
  const int steps = dividend.bitWidth() - divisor.bitWidth();
  Unsigned128 shifted = divisor << steps;
  Unsigned128 quotient;
  for (int i = steps; i >= 0; --i) {
    quotient <<= 1;
    if (dividend >= shifted) {
      dividend = dividend - shifted;
      quotient.low_ |= 1u;
    }
    shifted >>= 1;
  }
  remainder = dividend;
  return quotient;
}

}  // namespace console
