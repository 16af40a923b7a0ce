// SPDX-License-Identifier: MIT
// Pictures of the screen (F12): the console only hands the screen over;
// what a picture is and where it goes is the saver's business.
#pragma once

#include <string>

#include "console/screen.h"

namespace displays::picture {

using console::Screen;

// What came of one F12.
struct PictureResult {
  bool saved = false;
  std::string name;     // the file's name, as a title may show it
  std::string message;  // why nothing was saved (empty when saved)
};

class PictureSaver {
 public:
  virtual ~PictureSaver() = default;
  // Saves the screen as it now stands. Never throws: a failure is told in
  // the result.
  virtual PictureResult save(const Screen& screen) = 0;
};

}  // namespace displays::picture
