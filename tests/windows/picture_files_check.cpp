// SPDX-License-Identifier: MIT
// F12's folder and files on Windows, run under wine by
// scripts/windows_package.sh (no GoogleTest for the cross build): the
// saver's own pieces, with a writer of a few known bytes in place of the
// PNG writer.
//   picture_files_check.exe EXPECTED-FOLDER
// EXPECTED-FOLDER: what the user's known folder Pictures is set to (a name
// outside any ANSI code page, so that a path handed to an "A" function
// shows). Prints one line a check and "N passed, M failed"; exit status 0
// when all passed.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "displays/picture/picture.h"
#include "displays/picture/picture_file.h"
#include "displays/picture/pictures_folder.h"
#include "displays/picture/wide_path.h"

namespace {

using displays::picture::pictureFileName;
using displays::picture::PictureFiles;
using displays::picture::PictureResult;
using displays::picture::PngTexts;
using displays::picture::utf8Path;
using displays::picture::widePath;

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  ++(ok ? passed : failed);
}

// The bytes of the file at `path` (UTF-8), or "(none)".
std::string contentOf(const std::string& path) {
  std::FILE* f = _wfopen(widePath(path).c_str(), L"rb");
  if (f == nullptr) return "(none)";
  std::string text;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// The names in `folder`, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(widePath(folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8Path(name));
  } while (FindNextFileW(find, &found) != 0);
  FindClose(find);
  return names;
}

// A writer that writes the text of the picture's number.
int pictureNumber = 0;
bool numberWriter(std::FILE* out, const console::Screen&, const PngTexts&, std::string& error) {
  const std::string text = "picture " + std::to_string(++pictureNumber) + "\n";
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    error = "short write";
    return false;
  }
  return true;
}

bool failingWriter(std::FILE* out, const console::Screen&, const PngTexts&, std::string& error) {
  std::fputs("half a pic", out);
  error = "the writer gave up";
  return false;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    std::fprintf(stderr, "usage: picture_files_check EXPECTED-FOLDER\n");
    return 2;
  }
  const std::string expected = utf8Path(argv[1]);
  LocalFree(argv);

  const std::string folder = displays::picture::pictureFolder();
  check(folder == expected,
        "the known folder Pictures is " + folder + " (" + expected + " wanted)");
  check(namesIn(folder).empty(), "the folder is empty before the pictures");

  // 2024-02-29 23:59:58 UTC: every picture of the check in one second.
  const std::time_t moment = 1709251198;
  const std::tm local = displays::picture::localTimeOf(moment);
  const auto screen = std::make_unique<console::Screen>();
  PictureFiles pictures(
      "ORBFINE", [](std::string&) { return &numberWriter; }, [moment] { return moment; });
  const auto path = [&](int n) { return folder + "\\" + pictureFileName("ORBFINE", local, n); };

  // The first two of the second, then one whose name a file has already:
  // it is kept as it is and the picture takes the next name.
  const PictureResult first = pictures.save(*screen);
  const PictureResult second = pictures.save(*screen);
  std::FILE* taken = _wfopen(widePath(path(3)).c_str(), L"wb");
  if (taken != nullptr) {
    std::fputs("a file of the user's", taken);
    std::fclose(taken);
  }
  const PictureResult third = pictures.save(*screen);
  // A folder of the next name is passed over as well.
  CreateDirectoryW(widePath(path(5)).c_str(), nullptr);
  const PictureResult fourth = pictures.save(*screen);
  check(first.saved && first.name == pictureFileName("ORBFINE", local),
        "the first picture saved as " + first.name + " " + first.message);
  check(second.saved && second.name == pictureFileName("ORBFINE", local, 2),
        "the second of the second saved as " + second.name + " " + second.message);
  check(third.saved && third.name == pictureFileName("ORBFINE", local, 4),
        "a name taken is passed over: saved as " + third.name + " " + third.message);
  check(fourth.saved && fourth.name == pictureFileName("ORBFINE", local, 6),
        "a name a folder has is passed over: saved as " + fourth.name + " " + fourth.message);
  check(contentOf(path(1)) == "picture 1\n" && contentOf(path(2)) == "picture 2\n" &&
            contentOf(path(4)) == "picture 3\n" && contentOf(path(6)) == "picture 4\n",
        "each picture whole under its own name");
  check(contentOf(path(3)) == "a file of the user's", "the file that had a name is unchanged");

  // A writer that fails leaves nothing behind, and says why.
  PictureFiles failing(
      "ORBFINE", [](std::string&) { return &failingWriter; }, [moment] { return moment; });
  const PictureResult broken = failing.save(*screen);
  check(!broken.saved && broken.message == "cannot save " + pictureFileName("ORBFINE", local) +
                                               " in " + folder + ": the writer gave up",
        "a writer that fails is said: " + broken.message);
  const std::vector<std::string> names = namesIn(folder);
  std::string listed;
  for (const std::string& name : names) listed += " " + name;
  check(names.size() == 6, "five files and the folder, no temporary file left:" + listed);

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
