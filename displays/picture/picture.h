// SPDX-License-Identifier: MIT
// F12's pictures: the compositor's 640 x 400 frame written as a PNG file
// named after the program and the local time, in the user's pictures
// folder (pictures_folder.h) or the working directory. Used by the window
// and the terminal alike; what it needs of the compositor and libpng comes
// through a ScreenPngWriter.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "displays/picture/png.h"
#include "displays/picture/saver.h"

namespace displays::picture {

// NAME-YYYYMMDD-HHMMSS.png for a picture taken at local time `t`; the
// `n`-th picture of the same second (n >= 2) gets "-n" before ".png", so
// that a second F12 within the second keeps the first picture.
std::string pictureFileName(std::string_view program, const std::tm& t, int n = 1);

// The moment a picture was taken, local time `t` as RFC 3339 writes it,
// with the offset from UTC ("2024-02-29T23:59:58+01:00"): the text of
// its "Creation Time" chunk.
std::string creationTimeText(const std::tm& t);

// The saver both displays use: writes the screen to the next free name.
// The picture is written whole under a temporary name in the same folder
// and synced before it takes its name, which it takes only when nothing
// has it yet (a file, a symlink: never replaced, never followed), so that
// no half picture ever has a picture's name.
class PictureFiles final : public PictureSaver {
 public:
  using Now = std::function<std::time_t()>;
  // Hands over the PNG writer, asked for at each picture (the programs
  // load its module at the first); nullptr with `error` set when there is
  // none.
  using WriterSource = std::function<ScreenPngWriter(std::string& error)>;

  // `program`: the names' first part ("ORBFINE"). `now`: the time the
  // names are made of (the system's by default).
  PictureFiles(std::string program, WriterSource writer, Now now = nullptr);

  // What a picture tells of itself in its text chunks, beyond the moment
  // it was taken (which the saver adds as "Creation Time"): asked of the
  // screen at each picture. None by default.
  using Describe = std::function<PngTexts(const Screen& screen)>;
  void describeWith(Describe describe) { describe_ = std::move(describe); }

  PictureResult save(const Screen& screen) override;

  // Every failure so far, one line each ("ORBFINE: cannot save ...: why"),
  // for standard error once the console is handed back; a failure said
  // just before is not kept again (a flood of F12 keys that all fail for
  // the same reason is one line, not one a key).
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::string program_;
  WriterSource writer_;
  Now now_;
  Describe describe_;
  std::vector<std::string> failures_;
  // The last second whose names were all found taken: the pictures that
  // follow in it fail at once, without being written first.
  std::time_t fullSecond_ = -1;
};

}  // namespace displays::picture
