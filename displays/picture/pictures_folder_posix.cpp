// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <optional>

#include "displays/picture/pictures_folder.h"
#include "displays/picture/small_file.h"
#include "displays/picture/user_dirs.h"

namespace displays::picture {

namespace {

// The largest user-dirs.dirs that is read.
constexpr std::size_t kUserDirsLimit = 64 * 1024;

}  // namespace

std::string pictureFolder() {
  const char* home = std::getenv("HOME");
  std::optional<std::string> userDirs;
  const std::string path = userDirsPath(std::getenv("XDG_CONFIG_HOME"), home);
  // What the desktop writes there is a few hundred bytes; anything else
  // (a device, a FIFO, a huge file) is no such file.
  if (!path.empty()) userDirs = readSmallFile(path, kUserDirsLimit);
  return picturesFolderFrom(userDirs, home, std::getenv("XDG_PICTURES_DIR"));
}

}  // namespace displays::picture
