// SPDX-License-Identifier: MIT
// libfaketime, preloaded into a program: its real-time clock put forward
// or back by the offset a file gives (read again every second), its
// monotonic clock left as it is.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// libfaketime as Debian installs it (scripts/common.sh), for the
// program's architecture: beside the C library the test itself runs on.
inline std::string libfaketimePath() {
  Dl_info libc{};
  if (dladdr(reinterpret_cast<void*>(&std::strlen), &libc) == 0 || libc.dli_fname == nullptr) {
    return "";
  }
  const std::string folder = std::filesystem::path(libc.dli_fname).parent_path().string();
  // /lib/TRIPLET where /lib is not /usr/lib.
  for (const std::string& f : {folder, "/usr" + folder}) {
    std::string path = f + "/faketime/libfaketimeMT.so.1";
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "";
}

// The environment that preloads `library` with its offset in `offsetFile`.
inline std::vector<std::string> faketimeEnvironment(const std::string& library,
                                                    const std::string& offsetFile) {
  std::vector<std::string> env = {"LD_PRELOAD=" + library, "FAKETIME_TIMESTAMP_FILE=" + offsetFile,
                                  "FAKETIME_CACHE_DURATION=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime then comes after the preloaded library.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0");
#endif
  return env;
}

}  // namespace testing_support
