// SPDX-License-Identifier: MIT
// `cmake --install --prefix P` of this very build: everything lands
// where the desktop, bash and man look for it, and the manual pages name
// the prefix they were installed under, not the one the build was
// configured with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_process.h"

namespace {

using testing_support::ProgramProcess;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orbit-install-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    prefix = std::string(name) + "/prefix with a blank";
    ProgramProcess::Setup s;
    s.path = ORBIT_CMAKE;
    s.args = {"--install", ORBIT_BUILD_DIR, "--prefix", prefix};
    ProgramProcess p(s);
    ASSERT_EQ(p.wait(60), 0) << p.output() << p.errors();
  }
  void TearDown() override {
    std::filesystem::remove_all(std::filesystem::path(prefix).parent_path());
  }

  // A gzipped file's text (gzip -dc).
  static std::string gunzipped(const std::string& path) {
    ProgramProcess::Setup s;
    s.path = "/bin/gzip";
    s.args = {"-dc", path};
    ProgramProcess p(s);
    EXPECT_EQ(p.wait(), 0) << p.errors();
    return p.output();
  }

  std::string prefix;
};

TEST_F(Installed, TheManualNamesThePrefixItIsInstalledUnder) {
  for (const char* program : {"ORBFINE", "ORBWIDE"}) {
    SCOPED_TRACE(program);
    const std::string page = gunzipped(prefix + "/share/man/man1/" + program + ".1.gz");
    ASSERT_NE(page.find(".TH " + std::string(program) + " 1"), std::string::npos);
    EXPECT_NE(page.find(".I " + prefix + "/lib/orbfine/modules/orbit\\-window.so"),
              std::string::npos);
    EXPECT_NE(page.find(".I " + prefix + "/lib/orbfine/modules/orbit\\-png.so"), std::string::npos);
    EXPECT_EQ(page.find("/usr/local"), std::string::npos);
    EXPECT_EQ(page.find('@'), std::string::npos);  // nothing left unfilled
  }
}

TEST_F(Installed, EverythingWhereItIsLookedFor) {
  const char* files[] = {
      "bin/ORBFINE",
      "bin/ORBWIDE",
      "lib/orbfine/modules/orbit-window.so",
      "lib/orbfine/modules/orbit-png.so",
      "share/applications/orbfine.desktop",
      "share/applications/orbwide.desktop",
      "share/metainfo/org.example.orbit_simulator.metainfo.xml",
      "share/bash-completion/completions/ORBFINE",
      "share/bash-completion/completions/ORBWIDE",
      "share/icons/hicolor/scalable/apps/orbfine.svg",
      "share/icons/hicolor/16x16/apps/orbfine.png",
      "share/icons/hicolor/22x22/apps/orbfine.png",
      "share/icons/hicolor/24x24/apps/orbfine.png",
      "share/icons/hicolor/32x32/apps/orbfine.png",
      "share/icons/hicolor/48x48/apps/orbfine.png",
      "share/icons/hicolor/64x64/apps/orbfine.png",
      "share/icons/hicolor/128x128/apps/orbfine.png",
      "share/icons/hicolor/256x256/apps/orbfine.png",
      "share/doc/orbfine/copyright",
      "share/doc/orbfine-window/copyright",
  };
  for (const char* file : files) {
    EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
  }
  // ORBWIDE's completion is ORBFINE's.
  EXPECT_TRUE(std::filesystem::equivalent(prefix + "/share/bash-completion/completions/ORBWIDE",
                                          prefix + "/share/bash-completion/completions/ORBFINE"));
  // The installed program finds its modules below the prefix: the window's
  // module answers (no desktop here, it says so), not a missing file.
  ProgramProcess::Setup s;
  s.path = prefix + "/bin/ORBFINE";
  s.args = {"--display=window"};
  s.env["DISPLAY"] = ":99999";
  ProgramProcess p(s);
  EXPECT_EQ(p.wait(), 1);
  EXPECT_EQ(p.errors().find("not found"), std::string::npos) << p.errors();
  EXPECT_NE(p.errors().find("ORBFINE: no window: no window can open"), std::string::npos)
      << p.errors();
}

// The software centres' metainfo: its home page is the build's
// ORBIT_HOMEPAGE, and its three screenshots are pictures of the sources'
// docs/ folder below that address (published with the release).
TEST_F(Installed, TheMetainfoShowsTheDocsPicturesAtTheHomePage) {
  std::ifstream file(prefix + "/share/metainfo/org.example.orbit_simulator.metainfo.xml");
  const std::string metainfo((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  std::string home = ORBIT_HOMEPAGE;
  EXPECT_NE(metainfo.find("<url type=\"homepage\">" + home + "</url>"), std::string::npos);
  while (home.ends_with('/')) home.pop_back();
  const std::regex image("<image>([^<]*)</image>");
  int images = 0;
  for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
       it != std::sregex_iterator(); ++it) {
    const std::string url = (*it)[1];
    SCOPED_TRACE(url);
    ASSERT_TRUE(url.starts_with(home + "/docs/"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::string(ORBIT_SOURCE_DIR) + url.substr(home.size())));
    ++images;
  }
  EXPECT_EQ(images, 3);
}

// `cpack -G DEB` of this very build, whatever prefix it was configured
// with (./run.sh's and ./test.sh's tree: /usr/local): both packages hold
// files under /usr alone, and the manual pages in them name the module
// folder the package installs.
TEST(Packed, EveryFileUnderUsrAndTheManualNamesTheModulesThere) {
  char name[] = "/tmp/orbit-cpack-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  const auto run = [](const std::string& path, const std::vector<std::string>& args) {
    ProgramProcess::Setup s;
    s.path = path;
    s.args = args;
    ProgramProcess p(s);
    const int status = p.wait(120);
    EXPECT_EQ(status, 0) << path << ": " << p.output() << p.errors();
    return p.output();
  };
  run(ORBIT_CPACK,
      {"--config", std::string(ORBIT_BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B", folder});
  std::string architecture = run("/usr/bin/dpkg", {"--print-architecture"});
  architecture.erase(architecture.find_last_not_of('\n') + 1);
  const auto packageFile = [&](const std::string& package) {
    return folder + "/" + package + "_" ORBIT_VERSION "_" + architecture + ".deb";
  };
  for (const char* package : {"orbfine", "orbfine-window"}) {
    SCOPED_TRACE(package);
    const std::string deb = packageFile(package);
    ASSERT_TRUE(std::filesystem::exists(deb)) << deb;
    // dpkg-deb --contents: the path is the listing's last field.
    std::istringstream listing(run("/usr/bin/dpkg-deb", {"--contents", deb}));
    int files = 0;
    for (std::string line; std::getline(listing, line);) {
      const std::string path = line.substr(line.find(" ./") + 1);
      if (path == "./" || path == "./usr/") continue;
      EXPECT_TRUE(path.starts_with("./usr/")) << path;
      EXPECT_FALSE(path.starts_with("./usr/local")) << path;
      ++files;
    }
    EXPECT_GT(files, 5);
  }
  const std::string tree = folder + "/tree";
  run("/usr/bin/dpkg-deb", {"-x", packageFile("orbfine"), tree});
  for (const char* program : {"ORBFINE", "ORBWIDE"}) {
    SCOPED_TRACE(program);
    const std::string page =
        run("/bin/gzip", {"-dc", tree + "/usr/share/man/man1/" + program + ".1.gz"});
    EXPECT_NE(page.find(".I /usr/lib/orbfine/modules/orbit\\-window.so"), std::string::npos);
    EXPECT_NE(page.find(".I /usr/lib/orbfine/modules/orbit\\-png.so"), std::string::npos);
    EXPECT_EQ(page.find("/usr/local"), std::string::npos);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
