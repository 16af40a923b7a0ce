// SPDX-License-Identifier: MIT
// How much slower this test build runs than a plain one: the sanitizers
// slow every call, and the few tests that bound a cost in nanoseconds
// allow for it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORBIT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBIT_SANITIZED 1
#endif
#endif

namespace testing_support {
#ifdef ORBIT_SANITIZED
inline constexpr double kSlowdown = 5.0;
#else
inline constexpr double kSlowdown = 1.0;
#endif
}  // namespace testing_support
