#include "displays/picture/picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "displays/picture/user_dirs.h"

namespace displays::picture {

namespace {

// More pictures than this in one second is a key held down: enough.
constexpr int kMaxPicturesPerSecond = 99;

// Creates `path` only if nothing has that name yet.
std::FILE* createNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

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
  const long offset = t.tm_gmtoff / 60;  // minutes east of UTC
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  char text[80];  // room for any int in each field
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                hours, minutes);
  return text;
}

std::string pictureFolder() {
  const char* home = std::getenv("HOME");
  std::optional<std::string> userDirs;
  const std::string path = userDirsPath(std::getenv("XDG_CONFIG_HOME"), home);
  if (!path.empty()) {
    std::ifstream file(path);
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      userDirs = text.str();
    }
  }
  return picturesFolderFrom(userDirs, home, std::getenv("XDG_PICTURES_DIR"));
}

PictureFiles::PictureFiles(std::string program, WriterSource writer, Now now)
    : program_(std::move(program)), writer_(std::move(writer)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::time(nullptr); };
}

PictureResult PictureFiles::save(const Screen& screen) {
  PictureResult result;

  const std::time_t when = now_();
  std::tm local{};
  localtime_r(&when, &local);
  const std::string folder = pictureFolder();
  const auto fail = [&](const std::string& why) {
    result.message = "cannot save " + result.name + " in " + folder + ": " + why;
    failures_.push_back(program_ + ": " + result.message);
    return result;
  };

  std::string error;
  const ScreenPngWriter writeScreenPng = writer_(error);
  if (writeScreenPng == nullptr) {
    result.name = pictureFileName(program_, local);
    return fail(error);
  }

  std::FILE* out = nullptr;
  std::string path;
  for (int n = 1; n <= kMaxPicturesPerSecond && out == nullptr; ++n) {
    result.name = pictureFileName(program_, local, n);
    path = folder + "/" + result.name;
    out = createNew(path);
    if (out == nullptr && errno != EEXIST) return fail(std::strerror(errno));
  }
  if (out == nullptr) return fail("too many pictures in one second");

  PngTexts texts;
  if (describe_) texts = describe_(screen);
  texts.push_back({"Creation Time", creationTimeText(local)});
  const bool written = writeScreenPng(out, screen, texts, error);
  if (std::fclose(out) != 0 && written) error = std::strerror(errno);
  if (!written || !error.empty()) {
    ::unlink(path.c_str());  // half a picture is no picture
    return fail(error);
  }
  result.saved = true;
  return result;
}

}  // namespace displays::picture
