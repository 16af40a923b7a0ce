// SPDX-License-Identifier: MIT
// `cmake --install --prefix P` of this very build: everything lands
// where the desktop, bash and man look for it, and the manual pages name
// the prefix they were installed under, not the one the build was
// configured with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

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

}  // namespace
