// SPDX-License-Identifier: MIT
#include "displays/picture/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "displays/picture/picture_file.h"
#include "displays/picture/pictures_folder.h"

namespace displays::picture {

namespace {

// More pictures than this in one second is a key held down: enough.
constexpr int kMaxPicturesPerSecond = 99;

}  // namespace

std::string pictureFileName(std::string_view program, const std::tm& t, int n) {
  char stamp[80];  // room for any int in each field
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string name(program);
  name += stamp;
  if (n >= 2) {
    name += '-';
    name += std::to_string(n);
  }
  name += ".png";
  return name;
}

std::string creationTimeText(const std::tm& t) {
  const long offset = utcOffsetSeconds(t) / 60;  // minutes east of UTC
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  char text[80];  // room for any int in each field
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                hours, minutes);
  return text;
}

PictureFiles::PictureFiles(std::string program, WriterSource writer, Now now)
    : program_(std::move(program)), writer_(std::move(writer)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::time(nullptr); };
}

PictureResult PictureFiles::save(const Screen& screen) {
  PictureResult result;

  const std::time_t when = now_();
  const std::tm local = localTimeOf(when);
  const std::string folder = pictureFolder();
  const auto fail = [&](const std::string& why) {
    result.message = "cannot save " + result.name + " in " + folder + ": " + why;
    std::string line = program_ + ": " + result.message;
    if (failures_.empty() || failures_.back() != line) failures_.push_back(std::move(line));
    return result;
  };
  const auto everyNameTaken = [&] {
    return fail("every name of this second is taken (" + pictureFileName(program_, local) + " to " +
                pictureFileName(program_, local, kMaxPicturesPerSecond) + ")");
  };
  // A key held down, or a paste of F12 keys: no more work for this second.
  if (when == fullSecond_) {
    result.name = pictureFileName(program_, local);
    return everyNameTaken();
  }

  std::string error;
  const ScreenPngWriter writeScreenPng = writer_(error);
  if (writeScreenPng == nullptr) {
    result.name = pictureFileName(program_, local);
    return fail(error);
  }

  // Written whole under a temporary name and made to last, then given
  // its name: a kill or a power loss during the write leaves no half
  // picture under a picture's name.
  const std::string firstName = pictureFileName(program_, local);
  result.name = firstName;
  std::string temporary;
  std::FILE* out = createTemporary(folder, firstName, temporary);
  if (out == nullptr) return fail(std::strerror(errno));
  PngTexts texts;
  if (describe_) texts = describe_(screen);
  texts.push_back({"Creation Time", creationTimeText(local)});
  bool written = writeScreenPng(out, screen, texts, error);
  if (written && std::fflush(out) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (written) {
    if (const int synced = syncFile(out); synced != 0) {
      written = false;
      error = std::strerror(synced);
    }
  }
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) {
    removeFile(temporary);  // half a picture is no picture
    return fail(error);
  }
  // The first free name of the second; none is ever replaced.
  int named = EEXIST;
  for (int n = 1; n <= kMaxPicturesPerSecond && named == EEXIST; ++n) {
    result.name = pictureFileName(program_, local, n);
    named = nameWithoutReplacing(temporary, folder + "/" + result.name);
  }
  removeFile(temporary);  // gone already where a rename named it
  if (named == EEXIST) {
    result.name = firstName;
    fullSecond_ = when;
    return everyNameTaken();
  }
  if (named != 0) {
    result.name = firstName;
    return fail(std::strerror(named));
  }
  syncFolder(folder);
  result.saved = true;
  return result;
}

}  // namespace displays::picture
