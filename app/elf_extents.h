// SPDX-License-Identifier: MIT
// Whether a module's file holds all that its ELF headers name: a file cut
// short (an interrupted copy or install) still has its headers, and the
// loader maps its segments as they say; a page of them past the file's
// end is a SIGBUS at the first touch, in the loader or later in a run.
// Checked from the headers alone, before the file is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace app {

// Reads `length` bytes at `offset` of the file into `into`: false when
// they cannot all be read.
using FileReader = std::function<bool(std::uint64_t offset, void* into, std::size_t length)>;

// The size that the headers of an ELF file of the program's own class and
// byte order say it has at least (the end of its furthest segment,
// section, or table of them), when that is more than `size`, the file's
// size; 0 when everything lies within, and for any other file (too short
// for an ELF header, no ELF, another class or byte order), which the
// loader refuses by itself without mapping anything.
std::uint64_t elfSizeWanted(std::uint64_t size, const FileReader& read);

}  // namespace app
