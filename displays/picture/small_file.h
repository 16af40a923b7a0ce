// SPDX-License-Identifier: MIT
// A small settings file read whole, and nothing else: what is at its path
// may be anything (a device that never ends, a FIFO nobody writes to, a
// file of gigabytes), and none of these may hold the program up or fill
// its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace displays::picture {

// The text of the file at `path` (a symlink followed) when it is a regular
// file of at most `limit` bytes; nothing when there is none, it is no
// regular file, it is larger, or it cannot be read. Opened without
// blocking (a FIFO would wait for a writer), and never more than `limit`
// + 1 bytes read.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

}  // namespace displays::picture
