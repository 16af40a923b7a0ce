// SPDX-License-Identifier: MIT
// The control sequences the terminal display sends to set a screen up,
// draw frames on it and hand it back: one name for each, shared by the
// display and its renderer.
#pragma once

#include <array>
#include <cstddef>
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

// End a cut frame's synchronized output, default colours, cursor shown,
// the screen cleared, main screen back: the undo of everything the display
// does to a screen, the same bytes as the steps of a normal hand-back.
// Put together when the program is built: plain bytes a crash handler may
// write.
constexpr std::string_view kEmergencySteps[] = {kEndSynchronizedOutput, kResetRendition,
                                                kShowCursor, kClearScreen, kLeaveAlternateScreen};
constexpr std::size_t kEmergencyRestoreLength = [] {
  std::size_t length = 0;
  for (const std::string_view step : kEmergencySteps) length += step.size();
  return length;
}();
constexpr std::array<char, kEmergencyRestoreLength> kEmergencyRestore = [] {
  std::array<char, kEmergencyRestoreLength> bytes{};
  std::size_t at = 0;
  for (const std::string_view step : kEmergencySteps) {
    for (const char c : step) bytes[at++] = c;
  }
  return bytes;
}();

}  // namespace displays::terminal
