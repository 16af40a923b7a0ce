// SPDX-License-Identifier: MIT
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "displays/picture/pictures_folder.h"
#include "displays/picture/wide_path.h"

namespace displays::picture {

std::string pictureFolder() {
  // The folder as it is now (a user may have moved it), made if it is not
  // there yet, as Explorer does on first use.
  PWSTR wide = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &wide))) {
    folder = utf8Path(wide);
  }
  CoTaskMemFree(wide);  // also after a failure, which may have set it
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace displays::picture
