// SPDX-License-Identifier: MIT
// Writes a generated source file whole: into a file beside it first, then
// renamed over it, so that a failed run leaves no half file for the build
// to take as up to date. Says why on standard error when it cannot.
#pragma once

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

inline bool writeGeneratedFile(const std::string& path, const std::string& text, const char* tool) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream file(tmp);
    file << text;
    if (!file) {
      std::cerr << tool << ": cannot write " << tmp << "\n";
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::perror((std::string(tool) + ": rename").c_str());
    return false;
  }
  return true;
}
