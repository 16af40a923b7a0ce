// SPDX-License-Identifier: MIT
// The pictures folder as the XDG user directories name it: the file's
// forms as xdg-user-dir's shell reads them, and which source wins.
#include "displays/picture/user_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "displays/picture/small_file.h"

namespace {

using displays::picture::picturesFolderFrom;
using displays::picture::userDirFromText;
using displays::picture::userDirsPath;

TEST(UserDirs, TheFileReadAsTheShellReadsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> folder;  // for XDG_PICTURES_DIR, $HOME = /home/ann
  };
  const Case cases[] = {
      // What xdg-user-dirs-update writes.
      {"as written by the desktop",
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
       "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
       "/home/ann/Bilder"},
      {"absolute", "XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
      {"no line end at the end", "XDG_PICTURES_DIR=\"$HOME/P\"", "/home/ann/P"},
      {"the home itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"},
      {"trailing slashes left out", "XDG_PICTURES_DIR=\"$HOME/Pictures//\"\n",
       "/home/ann/Pictures"},
      {"blanks before, a comment after", "  \tXDG_PICTURES_DIR=\"$HOME/P\"  # mine\n",
       "/home/ann/P"},
      {"the last line counts", "XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n",
       "/home/ann/New"},
      {"a form not allowed leaves the earlier line",
       "XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$(whoami)\"\n", "/home/ann/Old"},
      {"escapes of the shell's double quotes",
       R"(XDG_PICTURES_DIR="$HOME/a \"b\" \\ \$c \`d\` \e")", R"(/home/ann/a "b" \ $c `d` \e)"},
      {"spaces and UTF-8 kept", "XDG_PICTURES_DIR=\"$HOME/Mes images/写真\"\n",
       "/home/ann/Mes images/写真"},
      {"commented out", "#XDG_PICTURES_DIR=\"$HOME/P\"\n", std::nullopt},
      {"another variable", "XDG_PICTURES_DIRS=\"$HOME/P\"\nMY_XDG_PICTURES_DIR=\"/p\"\n",
       std::nullopt},
      {"not set at all", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"unquoted", "XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
      {"blank around the sign: a command", "XDG_PICTURES_DIR = \"$HOME/P\"\n", std::nullopt},
      {"another variable inside", "XDG_PICTURES_DIR=\"$HOMEDIR/P\"\n", std::nullopt},
      {"a later expansion", "XDG_PICTURES_DIR=\"/p/$USER\"\n", std::nullopt},
      {"a command inside", "XDG_PICTURES_DIR=\"/p/`id`\"\n", std::nullopt},
      {"no closing quote", "XDG_PICTURES_DIR=\"$HOME/P\n", std::nullopt},
      {"more after the quote", "XDG_PICTURES_DIR=\"$HOME/P\"x\n", std::nullopt},
      {"empty", "XDG_PICTURES_DIR=\"\"\n", std::nullopt},
      {"an empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(userDirFromText(c.text, "XDG_PICTURES_DIR", "/home/ann"), c.folder);
  }
}

TEST(UserDirs, TheFileThenTheVariableThenTheWorkingDirectory) {
  const std::optional<std::string> names = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const std::optional<std::string> namesNone = "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  EXPECT_EQ(picturesFolderFrom(names, "/home/ann", "/tmp/shots"), "/home/ann/Bilder");
  EXPECT_EQ(picturesFolderFrom(namesNone, "/home/ann", "/tmp/shots"), "/tmp/shots");
  EXPECT_EQ(picturesFolderFrom(std::nullopt, "/home/ann", "/tmp/shots"), "/tmp/shots");
  EXPECT_EQ(picturesFolderFrom(std::nullopt, "/home/ann", ""), ".");
  EXPECT_EQ(picturesFolderFrom(namesNone, "/home/ann", nullptr), ".");
  // Without HOME, "$HOME" is empty, as in the shell.
  EXPECT_EQ(picturesFolderFrom(names, nullptr, nullptr), "/Bilder");
}

TEST(UserDirs, TheFileIsInTheConfigHome) {
  EXPECT_EQ(userDirsPath("/home/ann/.cfg", "/home/ann"), "/home/ann/.cfg/user-dirs.dirs");
  EXPECT_EQ(userDirsPath("", "/home/ann"), "/home/ann/.config/user-dirs.dirs");
  EXPECT_EQ(userDirsPath(nullptr, "/home/ann"), "/home/ann/.config/user-dirs.dirs");
  EXPECT_EQ(userDirsPath(nullptr, nullptr), "");
}

// Only a regular file of a few bytes is read, and whatever else is at its
// path gives nothing at once: a device that never ends, a FIFO nobody
// writes to, a folder, a file over the limit.
TEST(UserDirs, OnlyASmallRegularFileIsRead) {
  namespace fs = std::filesystem;
  char name[] = "/tmp/orbit-user-dirs-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  const auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(folder + "/" + file, std::ios::binary) << text;
    return folder + "/" + file;
  };
  const std::size_t limit = 100;
  const std::string small = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  fs::create_symlink(write("small", small), folder + "/link");
  fs::create_symlink("/dev/zero", folder + "/zero");
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"a small file", folder + "/small", small},
      {"a symlink to it", folder + "/link", small},
      {"empty", write("empty", ""), ""},
      {"as large as the limit", write("limit", std::string(limit, '#')), std::string(limit, '#')},
      {"one byte larger", write("larger", std::string(limit + 1, '#')), std::nullopt},
      {"/dev/zero, through a symlink", folder + "/zero", std::nullopt},
      {"a FIFO nobody writes to", folder + "/fifo", std::nullopt},
      {"a folder", folder, std::nullopt},
      {"nothing there", folder + "/none", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(displays::picture::readSmallFile(c.path, limit), c.text) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << c.what;
  }
  fs::remove_all(folder);
}

}  // namespace
