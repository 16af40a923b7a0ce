// SPDX-License-Identifier: MIT
// Windows only (its *_windows.cpp files): the program's paths are UTF-8,
// Windows' own file functions take UTF-16 (the "W" functions; the "A"
// ones would read the bytes in the ANSI code page and so miss any name
// outside it).
#pragma once

#include <string>
#include <string_view>

namespace displays::picture {

// `utf8` as UTF-16; empty when it is no valid UTF-8 (no file has that
// path).
std::wstring widePath(std::string_view utf8);

// `utf16` as UTF-8; empty when it is no valid UTF-16.
std::string utf8Path(std::wstring_view utf16);

}  // namespace displays::picture
