// SPDX-License-Identifier: MIT
// The desktop's own folders as the XDG user directories name them: the
// file user-dirs.dirs in $XDG_CONFIG_HOME (~/.config by default), which
// the desktop writes in the user's language, read as `xdg-user-dir`
// reads it. No shell is run: the file's few forms are read here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace displays::picture {

// The folder that the text of a user-dirs.dirs file names for `variable`
// ("XDG_PICTURES_DIR"), $HOME taken as `home`; nothing when the file does
// not name one. As the shell that `xdg-user-dir` runs reads it, the last
// line that sets the variable counts, and within its double quotes a
// backslash keeps the next '"', '\', '$' or '`' as it is. Only the forms
// that the file's format allows count: "$HOME" or "$HOME/..." and an
// absolute "/...". A trailing slash is left out.
std::optional<std::string> userDirFromText(std::string_view text, std::string_view variable,
                                           std::string_view home);

// Where F12's pictures go, from what the environment and the file say:
// the folder the file names for XDG_PICTURES_DIR, else the variable
// XDG_PICTURES_DIR itself when it is set and not empty, else the working
// directory ("."). `fileText`: the file's text, nothing when there is no
// such file. `home`: $HOME.
std::string picturesFolderFrom(const std::optional<std::string>& fileText, const char* home,
                               const char* picturesVariable);

// Where the user-dirs.dirs file is: $XDG_CONFIG_HOME/user-dirs.dirs when
// that is set and not empty, else $HOME/.config/user-dirs.dirs; empty when
// neither is set.
std::string userDirsPath(const char* configHome, const char* home);

}  // namespace displays::picture
