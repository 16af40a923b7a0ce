// SPDX-License-Identifier: MIT
// The control sequences the terminal display sends to set a screen up,
// draw frames on it and hand it back: one name for each, shared by the
// display and its renderer.
#pragma once

#include <string_view>

namespace displays::terminal {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Default colours and attributes.
constexpr std::string_view kResetRendition = "\x1b[0m";
// The whole screen erased, the cursor home.
constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";
// A frame's output held back by the terminal until it is whole.
constexpr std::string_view kBeginSynchronizedOutput = "\x1b[?2026h";
constexpr std::string_view kEndSynchronizedOutput = "\x1b[?2026l";
// Ends an escape string (a kitty image's APC, a sixel image's DCS).
constexpr std::string_view kStringTerminator = "\x1b\\";

}  // namespace displays::terminal
