// SPDX-License-Identifier: MIT
// What F12's pictures tell of themselves in their PNG text chunks: the
// program and its version, the launch as it was typed and the days the
// status line shows. (The saver adds the moment the picture was taken.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "displays/picture/png.h"
#include "sim/program.h"

namespace app {

// "Software": the program and its version ("ORBFINE 1.0.0"); "Launch
// angle", "Launch speed" and "Launch distance": each answer as typed, once
// it has been read; "Elapsed days": the days shown on the status line,
// when it shows them. Texts in UTF-8.
displays::picture::PngTexts pictureTexts(std::string_view program, std::string_view version,
                                         const sim::LaunchEntries& launch,
                                         const console::Screen& screen);

// The days the status line on `screen` shows: what stands before its
// "days", blanks left out; nothing when row 25 shows no "days" where the
// status line writes it.
std::optional<std::string> daysShown(const console::Screen& screen);

}  // namespace app
