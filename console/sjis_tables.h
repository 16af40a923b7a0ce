// SPDX-License-Identifier: MIT
// The Shift JIS (CP932) conversion tables that tools/make_sjis.cpp
// generates from the C library's iconv at build time, the same in every
// build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::sjis_tables {

// The Unicode scalar value of each one-byte code, 0 where it is no
// character (controls, lead bytes, codes CP932 leaves unassigned).
extern const std::uint16_t kSingle[256];
// The same for double-byte codes: [(lead - 0x80) * 0xC0 + (trail - 0x40)].
extern const std::uint16_t kDouble[0x7D * 0xC0];
// Unicode to Shift JIS: the scalar values that have a form, in rising
// order, and beside each its code (a byte, or lead x 256 + trail).
extern const std::size_t kEncodedCount;
extern const std::uint16_t kEncodedScalar[];
extern const std::uint16_t kEncodedCode[];

}  // namespace console::sjis_tables
