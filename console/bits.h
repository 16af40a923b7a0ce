// SPDX-License-Identifier: MIT
// The bits of a real and the real of some bits: std::bit_cast, or the
// compilers' builtin behind it where the standard library is too old to
// have it (the browser build's).
#pragma once

#include <bit>

namespace console {

template <typename To, typename From>
constexpr To bitCast(const From& from) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

}  // namespace console
