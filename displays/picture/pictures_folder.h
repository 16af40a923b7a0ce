// SPDX-License-Identifier: MIT
// Where F12's pictures go: the user's pictures folder as the system names
// it. One file per platform: pictures_folder_posix.cpp (the XDG user
// directories, user_dirs.h), pictures_folder_windows.cpp (the known folder
// Pictures).
#pragma once

#include <string>

namespace displays::picture {

// The folder, its path in UTF-8 (the file functions of picture_file.h take
// it so); the working directory (".") when the system names none.
//   POSIX: the pictures folder that the XDG user directories name
//   (user-dirs.dirs, as `xdg-user-dir PICTURES` finds it), else
//   $XDG_PICTURES_DIR when it is set and not empty, else ".".
//   Windows: the user's known folder Pictures, else ".".
std::string pictureFolder();

}  // namespace displays::picture
