// SPDX-License-Identifier: MIT
// A module is taken only when it was built with the program's interface
// number (a hash of the headers they share, cmake/module_interfaces.cmake):
// the build's own modules and a planted PNG module built with the
// program's number are loaded; the same planted module built with another
// number is refused, though everything else about it fits.
#include "app/modules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ModuleInterface, AModuleBuiltWithAnotherNumberIsRefused) {
  struct Case {
    const char* what;
    const char* module;  // copied into a sound folder of its own as the kind's file
    const char* error;   // "" when it is taken
  };
  const Case cases[] = {
      {"built with the program's number", PLANTED_MODULE_PATH, ""},
      {"built with another number", STALE_MODULE_PATH,
       "cannot load the PNG writer: orbit-png.so was built from other sources than this program"},
  };
  for (const Case& c : cases) {
    char name[] = "/tmp/orbit-modules-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    fs::copy_file(c.module, folder + "/orbit-png.so");
    fs::permissions(folder + "/orbit-png.so", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    app::LoadedModule module(app::kPngModule, folder);
    EXPECT_EQ(module.error(), c.error) << c.what;
    EXPECT_EQ(module.entry() != nullptr, c.error[0] == '\0') << c.what;
    module.unload();
    fs::remove_all(folder);
  }
}

TEST(ModuleInterface, TheBuildsOwnModulesAreTaken) {
  for (const app::ModuleKind* kind : {&app::kWindowModule, &app::kPngModule, &app::kPixelsModule}) {
    app::LoadedModule module(*kind, ORBIT_BUILD_DIR);
    EXPECT_NE(module.entry(), nullptr) << kind->file << ": " << module.error();
    EXPECT_EQ(module.error(), "") << kind->file;
    module.unload();
  }
}

}  // namespace
