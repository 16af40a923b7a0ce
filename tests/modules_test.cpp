// SPDX-License-Identifier: MIT
// A module is taken only when it was built with the program's interface
// number (a hash of the headers they share, cmake/module_interfaces.cmake):
// the build's own modules and a planted PNG module built with the
// program's number are loaded; the same planted module built with another
// number is refused, though everything else about it fits.
#include "app/modules.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "app/elf_extents.h"

namespace {

namespace fs = std::filesystem;

TEST(ModuleInterface, AModuleBuiltWithAnotherNumberIsRefused) {
  struct Case {
    const char* what;
    const char* module;  // copied into a sound folder of its own as the kind's file
    double kept;         // of its bytes (an interrupted copy keeps a part)
    // "" when it is taken; FOLDER: the folder, SIZE: the file's size, HALF
    // and LESS what was kept; "..." at the end: what the error starts with.
    const char* error;
  };
  const Case cases[] = {
      {"built with the program's number", PLANTED_MODULE_PATH, 1.0, ""},
      {"built with another number", STALE_MODULE_PATH, 1.0,
       "cannot load the PNG writer: orbit-png.so was built from other sources than this program"},
      {"cut in its segments", PLANTED_MODULE_PATH, 0.5,
       "cannot load the PNG writer: FOLDER/orbit-png.so is cut short: HALF of its SIZE bytes"},
      {"one byte short", PLANTED_MODULE_PATH, -1,
       "cannot load the PNG writer: FOLDER/orbit-png.so is cut short: LESS of its SIZE bytes"},
      {"empty", PLANTED_MODULE_PATH, 0.0,
       "cannot load the PNG writer: FOLDER/orbit-png.so: /proc/self/fd/..."},
  };
  for (const Case& c : cases) {
    char name[] = "/tmp/orbit-modules-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    fs::copy_file(c.module, folder + "/orbit-png.so");
    const auto size = fs::file_size(c.module);
    const auto kept = c.kept < 0 ? size - 1 : static_cast<std::uintmax_t>(c.kept * size);
    fs::resize_file(folder + "/orbit-png.so", kept);
    std::string expected = c.error;
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"SIZE", std::to_string(size)},
          {"HALF", std::to_string(kept)},
          {"LESS", std::to_string(kept)},
          {"FOLDER", folder}}) {
      for (std::size_t at; (at = expected.find(word)) != std::string::npos;)
        expected.replace(at, word.size(), value);
    }
    fs::permissions(folder + "/orbit-png.so", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    app::LoadedModule module(app::kPngModule, folder);
    if (expected.ends_with("...")) {
      expected.resize(expected.size() - 3);
      EXPECT_TRUE(module.error().starts_with(expected)) << c.what << ": " << module.error();
      EXPECT_TRUE(module.error().ends_with(": file too short")) << c.what << ": " << module.error();
    } else {
      EXPECT_EQ(module.error(), expected) << c.what;
    }
    EXPECT_EQ(module.entry() != nullptr, c.error[0] == '\0') << c.what;
    module.unload();
    fs::remove_all(folder);
  }
}

// What a module's ELF headers name lies within its file, or the size they
// want is told: from the bytes of a real module, cut and edited.
TEST(ModuleFile, TheSizeItsHeadersWantIsToldWhenTheFileIsShorter) {
  using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
  using Phdr = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;
  std::ifstream in(PLANTED_MODULE_PATH, std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(whole.size(), sizeof(Ehdr));
  Ehdr header{};
  std::memcpy(&header, whole.data(), sizeof header);
  // The end of its last loaded segment.
  std::uint64_t segmentsEnd = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Phdr p{};
    std::memcpy(&p, whole.data() + header.e_phoff + i * header.e_phentsize, sizeof p);
    if (p.p_type == PT_LOAD)
      segmentsEnd = std::max<std::uint64_t>(segmentsEnd, p.p_offset + p.p_filesz);
  }
  ASSERT_LT(segmentsEnd, whole.size()) << "the section table comes after the segments";
  const auto edited = [&](auto edit) {
    Ehdr h = header;
    edit(h);
    std::string bytes = whole;
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
  };
  const std::string noSections = edited([](Ehdr& h) { h.e_shoff = 0; });
  constexpr std::uint64_t kPastAnyFile = UINT64_MAX;
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t wanted;
  };
  const Case cases[] = {
      {"whole", whole, 0},
      {"one byte short", whole.substr(0, whole.size() - 1), whole.size()},
      {"cut in its segments", whole.substr(0, segmentsEnd / 2), whole.size()},
      {"its ELF header alone", whole.substr(0, sizeof(Ehdr)), whole.size()},
      {"no section table, whole", noSections, 0},
      {"no section table, its last segment cut",
       noSections.substr(0, static_cast<std::size_t>(segmentsEnd) - 1), segmentsEnd},
      // Its end past 2^64 in a 64-bit file (taken as the largest size),
      // past 2^32 in a 32-bit one.
      {"a segment table past any file",
       edited([](Ehdr& h) { h.e_phoff = static_cast<decltype(h.e_phoff)>(-16); }), kPastAnyFile},
      {"another class, cut (the loader refuses it)", edited([](Ehdr& h) {
                                                       h.e_ident[EI_CLASS] = sizeof(void*) == 8
                                                                                 ? ELFCLASS32
                                                                                 : ELFCLASS64;
                                                     }).substr(0, 1000),
       0},
      {"no ELF file", "#!/bin/sh\nexit 0\n" + std::string(100, ' '), 0},
      {"shorter than an ELF header", whole.substr(0, 20), 0},
  };
  for (const Case& c : cases) {
    const std::string& bytes = c.bytes;
    const std::uint64_t wanted = app::elfSizeWanted(
        bytes.size(), [&bytes](std::uint64_t offset, void* into, std::size_t length) {
          if (offset > bytes.size() || length > bytes.size() - offset) return false;
          std::memcpy(into, bytes.data() + offset, length);
          return true;
        });
    if (c.wanted == kPastAnyFile) {
      EXPECT_GT(wanted, std::uint64_t{UINT32_MAX} - 16) << c.what;
    } else {
      EXPECT_EQ(wanted, c.wanted) << c.what;
    }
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
