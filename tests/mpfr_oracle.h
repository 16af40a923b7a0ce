// SPDX-License-Identifier: MIT
// The correctly rounded values, from GNU MPFR, to check the simulator's own
// s^1.5, s^0.5, sine and cosine against: by the oracle tests and by the
// exhaustive check of every single argument (tools/exhaustive_trig.cpp).
// One oracle per thread (MPFR's exponent range is the thread's).
#pragma once

#include <mpfr.h>

namespace oracle {

class Mpfr {
 public:
  Mpfr() {
    mpfr_inits2(24, x24_, sin24_, cos24_, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(53, x53_, y53_, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(root_, kRootBits);
    mpfr_init2(product_, kRootBits + 53);
    mpfr_init2(threeHalves_, 53);
    mpfr_set_d(threeHalves_, 1.5, MPFR_RNDN);
  }
  ~Mpfr() {
    mpfr_clears(x24_, sin24_, cos24_, x53_, y53_, root_, product_, threeHalves_,
                static_cast<mpfr_ptr>(nullptr));
  }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;

  struct SinCos {
    float sin;
    float cos;
  };

  // The single sine and cosine of x, correctly rounded, subnormals included.
  SinCos sinCos(float x) {
    mpfr_set_flt(x24_, x, MPFR_RNDN);  // exact
    if (x > 0x1p-120f || x < -0x1p-120f) {
      // Both results are normal singles: no exponent range to mind.
      mpfr_sin_cos(sin24_, cos24_, x24_, MPFR_RNDN);
    } else {
      mpfr_cos(cos24_, x24_, MPFR_RNDN);
      singleRange([&] { return mpfr_sin(sin24_, x24_, MPFR_RNDN); }, sin24_);
    }
    return {mpfr_get_flt(sin24_, MPFR_RNDN), mpfr_get_flt(cos24_, MPFR_RNDN)};
  }

  // s^1.5 correctly rounded to double, subnormals and overflow included, as
  // sqrt(s) to 200 bits times s, exactly, then rounded once to double. That
  // is the correctly rounded s^1.5: when s^1.5 is not exactly a midpoint
  // between two doubles, its distance from every one is at least 2^-161 of
  // it (|s^3 - m^2| is a nonzero multiple of a power of two that bounds it
  // so), far beyond the product's error of 2^-199; when it is one (s a
  // perfect square), the root and the product are exact.
  double powThreeHalves(double s) {
    mpfr_set_d(x53_, s, MPFR_RNDN);
    mpfr_sqrt(root_, x53_, MPFR_RNDN);
    mpfr_mul(product_, root_, x53_, MPFR_RNDN);  // exact: 200 + 53 bits
    return doubleRange([&] { return mpfr_set(y53_, product_, MPFR_RNDN); });
  }

  // The same by MPFR's general power, far slower: to check the above.
  double pow(double s, double exponent) {
    mpfr_set_d(x53_, s, MPFR_RNDN);
    mpfr_set_d(threeHalves_, exponent, MPFR_RNDN);
    return doubleRange([&] { return mpfr_pow(y53_, x53_, threeHalves_, MPFR_RNDN); });
  }

  double sqrt(double s) {
    mpfr_set_d(x53_, s, MPFR_RNDN);
    return doubleRange([&] { return mpfr_sqrt(y53_, x53_, MPFR_RNDN); });
  }

 private:
  static constexpr mpfr_prec_t kRootBits = 200;

  // Runs an operation in MPFR's wide exponent range, then rounds its result
  // as the narrower format would: overflow, and subnormals rounded once at
  // their fixed quantum (MPFR's ternary value keeps that from rounding
  // twice).
  template <typename Operation>
  static void narrowed(Operation op, mpfr_ptr result, mpfr_exp_t emin, mpfr_exp_t emax) {
    int ternary = op();
    const mpfr_exp_t oldMin = mpfr_get_emin(), oldMax = mpfr_get_emax();
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    mpfr_set_emin(oldMin);
    mpfr_set_emax(oldMax);
  }
  // Singles: subnormals down to 2^-149. Doubles: down to 2^-1074.
  template <typename Operation>
  static void singleRange(Operation op, mpfr_ptr result) {
    narrowed(op, result, -148, 128);
  }
  template <typename Operation>
  double doubleRange(Operation op) {
    narrowed(op, y53_, -1073, 1024);
    return mpfr_get_d(y53_, MPFR_RNDN);
  }

  mpfr_t x24_, sin24_, cos24_, x53_, y53_, root_, product_, threeHalves_;
};

}  // namespace oracle
