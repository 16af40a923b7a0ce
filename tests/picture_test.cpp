// SPDX-License-Identifier: MIT
// F12's pictures: their names, the PNG holding exactly the compositor's
// frame, a second picture in the same second, and every way saving fails.
#include "displays/picture/picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "console/sjis.h"
#include "displays/picture/compositor.h"
#include "displays/picture/pictures_folder.h"
#include "png_reader.h"

namespace {

using console::Screen;
using displays::picture::PictureFiles;
using testing_support::readPng;

// A screen with something of everything the frame shows: text (one- and
// double-byte), graphics in every colour under and beside it, the status
// row, and the cursor.
std::unique_ptr<Screen> busyScreen() {
  auto s = std::make_unique<Screen>();
  s->plane.setup();
  for (int c = 1; c <= 7; ++c) {
    s->plane.drawLine(0.0f, 20.0f * c, 639.0f, 399.0f - 20.0f * c, static_cast<std::uint8_t>(c));
    s->plane.drawCircle(320.0f, 200.0f, 15.0f * c, static_cast<std::uint8_t>(c));
  }
  s->text.moveCursor(1, 1);
  s->text.writeText(console::SjisCodec::instance().fromUtf8Text("実行します (y/n)? "));
  s->text.moveCursor(25, 1);
  s->text.writeText(" 365.25days accel:1/ 2240.36 SER");
  s->text.moveCursor(12, 40);
  s->text.showCursor(true);
  return s;
}

// A folder of its own for each test, and XDG_PICTURES_DIR pointing at it
// (or at what the test says) while the test runs; the XDG configuration
// is the folder too, which holds no user-dirs.dirs unless a test writes
// one.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orbit-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // The names are made of the local time: UTC here, so they are known.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("XDG_PICTURES_DIR");
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
  }
  std::size_t filesInFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }

  // 2024-02-29 23:59:58 UTC.
  static constexpr std::time_t kMoment = 1709251198;
  static PictureFiles::Now at(std::time_t t) {
    return [t] { return t; };
  }
  static displays::picture::ScreenPngWriter realWriter(std::string&) {
    return &displays::picture::writeScreenPng;
  }

  std::string folder;
};

TEST(PictureName, ProgramDateAndTimeWithLeadingZeros) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(displays::picture::pictureFileName("ORBFINE", t), "ORBFINE-20240105-070309.png");
  EXPECT_EQ(displays::picture::pictureFileName("ORBWIDE", t, 2), "ORBWIDE-20240105-070309-2.png");
  EXPECT_EQ(displays::picture::pictureFileName("ORBWIDE", t, 17), "ORBWIDE-20240105-070309-17.png");
}

TEST_F(PictureTest, ThePngHoldsTheCompositorsFramePixelForPixel) {
  PictureFiles pictures("ORBFINE", realWriter, at(kMoment));
  const auto screen = busyScreen();
  const displays::picture::PictureResult r = pictures.save(*screen);
  ASSERT_TRUE(r.saved) << r.message;
  EXPECT_EQ(r.name, "ORBFINE-20240229-235958.png");
  EXPECT_EQ(r.message, "");

  const testing_support::PngImage png = readPng(folder + "/" + r.name);
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  displays::picture::RgbFrame lit;
  displays::picture::compose(*screen, true, lit);
  displays::picture::RgbFrame unlit;
  displays::picture::compose(*screen, false, unlit);
  ASSERT_NE(lit, unlit);  // the fixture shows the cursor
  // The picture is the frame with the entry's cursor lit, whatever its
  // blink showed at the moment.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < lit.size(); ++i) differing += png.pixels[i] != lit[i];
  EXPECT_EQ(differing, 0u);
}

// The texts a picture is described with, and the moment it was taken,
// come back from the file in their order: ASCII in tEXt chunks, other
// UTF-8 in iTXt chunks.
TEST_F(PictureTest, ThePictureTellsWhatItIsAndWhenItWasTaken) {
  PictureFiles pictures("ORBFINE", realWriter, at(kMoment));
  std::size_t described = 0;
  pictures.describeWith([&described](const Screen& screen) {
    ++described;
    // The screen the picture is of.
    EXPECT_EQ(screen.text.rowBytes(25).substr(0, 8), " 365.25d");
    return displays::picture::PngTexts{
        {"Software", "ORBFINE 1.2.3"}, {"Launch speed", "１.５"}, {"Elapsed days", ""}};
  });
  const displays::picture::PictureResult r = pictures.save(*busyScreen());
  ASSERT_TRUE(r.saved) << r.message;
  EXPECT_EQ(described, 1u);
  const testing_support::PngTextChunks read = testing_support::readPngTexts(folder + "/" + r.name);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.chunks.size(), 4u);
  const std::string expected[][3] = {{"tEXt", "Software", "ORBFINE 1.2.3"},
                                     {"iTXt", "Launch speed", "１.５"},
                                     {"tEXt", "Elapsed days", ""},
                                     {"tEXt", "Creation Time", "2024-02-29T23:59:58+00:00"}};
  for (std::size_t i = 0; i < read.chunks.size(); ++i) {
    EXPECT_EQ(read.chunks[i].type, expected[i][0]);
    EXPECT_EQ(read.chunks[i].keyword, expected[i][1]);
    EXPECT_EQ(read.chunks[i].text, expected[i][2]);
  }
  // The pixels are those of the frame all the same.
  displays::picture::RgbFrame frame;
  displays::picture::compose(*busyScreen(), true, frame);
  EXPECT_EQ(readPng(folder + "/" + r.name).pixels, frame);

  // Undescribed, a picture tells only its moment.
  pictures.describeWith(nullptr);
  const displays::picture::PictureResult plain = pictures.save(*busyScreen());
  ASSERT_TRUE(plain.saved) << plain.message;
  const auto plainTexts = testing_support::readPngTexts(folder + "/" + plain.name).chunks;
  ASSERT_EQ(plainTexts.size(), 1u);
  EXPECT_EQ(plainTexts[0].keyword, "Creation Time");
}

TEST(PictureTime, LocalTimeWithItsOffsetFromUtc) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  const std::pair<long, const char*> cases[] = {
      {0, "2024-01-05T07:03:09+00:00"},
      {9 * 3600, "2024-01-05T07:03:09+09:00"},
      {-(3 * 3600 + 30 * 60), "2024-01-05T07:03:09-03:30"},
      {5 * 3600 + 45 * 60, "2024-01-05T07:03:09+05:45"},
  };
  for (const auto& [offset, text] : cases) {
    t.tm_gmtoff = offset;
    EXPECT_EQ(displays::picture::creationTimeText(t), text);
  }
}

TEST_F(PictureTest, ASecondPictureInTheSameSecondKeepsTheFirst) {
  PictureFiles pictures("ORBWIDE", realWriter, at(kMoment));
  auto screen = busyScreen();
  ASSERT_TRUE(pictures.save(*screen).saved);
  screen->plane.clear();  // the second picture is of another screen
  const displays::picture::PictureResult second = pictures.save(*screen);
  ASSERT_TRUE(second.saved) << second.message;
  EXPECT_EQ(second.name, "ORBWIDE-20240229-235958-2.png");
  EXPECT_EQ(pictures.save(*screen).name, "ORBWIDE-20240229-235958-3.png");
  EXPECT_EQ(filesInFolder(), 3u);

  displays::picture::RgbFrame first;
  displays::picture::compose(*busyScreen(), true, first);
  EXPECT_EQ(readPng(folder + "/ORBWIDE-20240229-235958.png").pixels, first);
  displays::picture::RgbFrame cleared;
  displays::picture::compose(*screen, true, cleared);
  EXPECT_EQ(readPng(folder + "/" + second.name).pixels, cleared);
  EXPECT_TRUE(pictures.failures().empty());
}

// Nothing has the picture's name until it is written whole: while the
// writer writes, only a hidden temporary file is there; after, only the
// picture.
// What the folder held while the writer wrote (the writer is a plain
// function: it finds the folder here).
std::string watchedFolder;
std::vector<std::string> seenWhileWriting;

TEST_F(PictureTest, APictureHasItsNameOnlyOnceWrittenWhole) {
  watchedFolder = folder;
  seenWhileWriting.clear();
  PictureFiles pictures(
      "ORBFINE",
      [](std::string&) -> displays::picture::ScreenPngWriter {
        return [](std::FILE* out, const Screen& screen, const displays::picture::PngTexts& texts,
                  std::string& error) {
          const bool written = displays::picture::writeScreenPng(out, screen, texts, error);
          for (const auto& e : std::filesystem::directory_iterator(watchedFolder)) {
            seenWhileWriting.push_back(e.path().filename().string());
          }
          return written;
        };
      },
      at(kMoment));
  const displays::picture::PictureResult r = pictures.save(*busyScreen());
  ASSERT_TRUE(r.saved) << r.message;
  ASSERT_EQ(seenWhileWriting.size(), 1u);
  EXPECT_EQ(seenWhileWriting[0].rfind(".ORBFINE-20240229-235958.png.", 0), 0u)
      << seenWhileWriting[0];
  EXPECT_EQ(filesInFolder(), 1u);
  EXPECT_EQ(readPng(folder + "/ORBFINE-20240229-235958.png").error, "");
}

// Names taken by symlinks (to a file of someone else's) are skipped, never
// followed nor replaced; when every name of the second is taken, the
// message says so.
TEST_F(PictureTest, NamesTakenBySymlinksAreSkippedNeverFollowed) {
  const std::string victim = folder + "-victim";
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("someone else's", f);
    std::fclose(f);
  }
  for (const int taken : {98, 99}) {
    SCOPED_TRACE(std::to_string(taken) + " names taken");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    for (int n = 1; n <= taken; ++n) {
      const std::string name = displays::picture::pictureFileName("ORBFINE", *gmtime(&kMoment), n);
      ASSERT_EQ(symlink(victim.c_str(), (folder + "/" + name).c_str()), 0);
    }
    PictureFiles pictures("ORBFINE", realWriter, at(kMoment));
    const displays::picture::PictureResult r = pictures.save(*busyScreen());
    if (taken == 98) {
      ASSERT_TRUE(r.saved) << r.message;
      EXPECT_EQ(r.name, "ORBFINE-20240229-235958-99.png");
      EXPECT_EQ(filesInFolder(), 99u);
    } else {
      EXPECT_FALSE(r.saved);
      EXPECT_EQ(r.message, "cannot save ORBFINE-20240229-235958.png in " + folder +
                               ": every name of this second is taken "
                               "(ORBFINE-20240229-235958.png to ORBFINE-20240229-235958-99.png)");
      EXPECT_EQ(filesInFolder(), 99u);  // the symlinks alone: no temporary file left
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  }
  std::filesystem::remove(victim);
}

// A flood of F12 keys (a paste, a key held down): once every name of the
// second is taken, the pictures that follow in it fail at once without
// being written, and the failures are said once; the next second saves
// again.
TEST_F(PictureTest, AFloodOfPicturesWritesNoMoreOnceTheSecondIsFull) {
  std::time_t now = kMoment;
  int written = 0;
  PictureFiles pictures(
      "ORBFINE",
      [&written](std::string&) -> displays::picture::ScreenPngWriter {
        ++written;
        return &displays::picture::writeScreenPng;
      },
      [&now] { return now; });
  auto screen = busyScreen();
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(pictures.save(*screen).saved) << i;
  EXPECT_EQ(written, 99);
  EXPECT_FALSE(pictures.save(*screen).saved);  // written, then no name for it
  EXPECT_EQ(written, 100);
  for (int i = 0; i < 1000; ++i) {
    const displays::picture::PictureResult r = pictures.save(*screen);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.message, "cannot save ORBFINE-20240229-235958.png in " + folder +
                             ": every name of this second is taken "
                             "(ORBFINE-20240229-235958.png to ORBFINE-20240229-235958-99.png)");
  }
  EXPECT_EQ(written, 100);
  EXPECT_EQ(filesInFolder(), 99u);
  EXPECT_EQ(pictures.failures().size(), 1u);
  ++now;
  ASSERT_TRUE(pictures.save(*screen).saved);
  EXPECT_EQ(written, 101);
  EXPECT_EQ(pictures.failures().size(), 1u);
}

TEST_F(PictureTest, WithoutXdgPicturesDirTheWorkingDirectory) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    if (value == nullptr) {
      unsetenv("XDG_PICTURES_DIR");
    } else {
      setenv("XDG_PICTURES_DIR", value, 1);
    }
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    PictureFiles pictures("ORBFINE", realWriter, at(kMoment + (value == nullptr ? 0 : 1)));
    const displays::picture::PictureResult r = pictures.save(*busyScreen());
    std::filesystem::current_path(here);
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + r.name));
  }
}

// The desktop's pictures folder, named in the user directories' file of
// the XDG configuration, wins over XDG_PICTURES_DIR; a file that names
// none leaves the variable.
TEST_F(PictureTest, TheUserDirectoriesNameThePicturesFolder) {
  const std::string named = folder + "/Bilder";
  std::filesystem::create_directory(named);
  std::filesystem::create_directory(folder + "/home");
  // HOME for this test only.
  struct HomeFor {
    explicit HomeFor(const std::string& home) {
      if (const char* h = std::getenv("HOME")) saved = h;
      setenv("HOME", home.c_str(), 1);
    }
    ~HomeFor() {
      if (saved) {
        setenv("HOME", saved->c_str(), 1);
      } else {
        unsetenv("HOME");
      }
    }
    std::optional<std::string> saved;
  } home(folder + "/home");
  {
    std::FILE* f = std::fopen((folder + "/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_PICTURES_DIR=\"$HOME/../Bilder\"\n");
    std::fclose(f);
  }
  PictureFiles pictures("ORBFINE", realWriter, at(kMoment));
  const displays::picture::PictureResult r = pictures.save(*busyScreen());
  ASSERT_TRUE(r.saved) << r.message;
  EXPECT_TRUE(std::filesystem::exists(named + "/" + r.name));
  EXPECT_EQ(filesInFolder(), 3u);  // Bilder, home and the file; nothing beside them

  // XDG_CONFIG_HOME unset: the file is looked for in $HOME/.config.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(displays::picture::pictureFolder(), folder);
  std::filesystem::create_directory(folder + "/home/.config");
  std::filesystem::copy_file(folder + "/user-dirs.dirs", folder + "/home/.config/user-dirs.dirs");
  EXPECT_EQ(displays::picture::pictureFolder(), folder + "/home/../Bilder");
}

TEST_F(PictureTest, FailuresSayWhyAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::string pictureFolder;  // XDG_PICTURES_DIR
    PictureFiles::WriterSource writer;
    std::string message;  // after "cannot save ORBFINE-20240229-235958.png in FOLDER: "
  };
  const std::string missing = folder + "/no-such-folder";
  const Case cases[] = {
      {"no folder", missing, realWriter, "No such file or directory"},
      {"no writer", folder,
       [](std::string& error) -> displays::picture::ScreenPngWriter {
         error = "cannot load the PNG writer: orbit-png.so not found";
         return nullptr;
       },
       "cannot load the PNG writer: orbit-png.so not found"},
      {"the writer fails half-way", folder,
       [](std::string&) -> displays::picture::ScreenPngWriter {
         return [](std::FILE* out, const Screen&, const displays::picture::PngTexts&,
                   std::string& error) {
           std::fputs("\x89PNG half", out);
           error = "No space left on device";
           return false;
         };
       },
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("XDG_PICTURES_DIR", c.pictureFolder.c_str(), 1);
    PictureFiles pictures("ORBFINE", c.writer, at(kMoment));
    const displays::picture::PictureResult r = pictures.save(*busyScreen());
    EXPECT_FALSE(r.saved);
    const std::string expected =
        "cannot save ORBFINE-20240229-235958.png in " + c.pictureFolder + ": " + c.message;
    EXPECT_EQ(r.message, expected);
    ASSERT_EQ(pictures.failures().size(), 1u);
    EXPECT_EQ(pictures.failures()[0], "ORBFINE: " + expected);
    EXPECT_EQ(filesInFolder(), 0u);
  }
}

// A folder its user may not write to: the temporary file is not made.
// Root writes into any folder, so as root the folder is given to nobody
// and the save is made as nobody (the effective user only, root's again
// after).
TEST_F(PictureTest, AFolderThatCannotBeWrittenIsAFailure) {
  constexpr uid_t kNobody = 65534;
  const uid_t user = geteuid();
  if (user == 0) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  struct SavedAs {
    explicit SavedAs(uid_t saver) : back(geteuid()) {
      changed = saver != back && seteuid(saver) == 0;
    }
    ~SavedAs() {
      if (changed && seteuid(back) != 0) std::abort();  // root's rights lost for the other tests
    }
    uid_t back;
    bool changed = false;
  };
  displays::picture::PictureResult r;
  {
    const SavedAs as(user == 0 ? kNobody : user);
    ASSERT_EQ(geteuid(), user == 0 ? kNobody : user);
    PictureFiles pictures("ORBFINE", realWriter, at(kMoment));
    r = pictures.save(*busyScreen());
  }
  ASSERT_EQ(geteuid(), user);
  chmod(folder.c_str(), 0700);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.message,
            "cannot save ORBFINE-20240229-235958.png in " + folder + ": Permission denied");
  EXPECT_EQ(filesInFolder(), 0u);
}

}  // namespace
