// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdint>

#include "displays/picture/small_file.h"
#include "displays/picture/wide_path.h"

namespace displays::picture {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
  // Opening never waits on Windows (a named pipe's client does not block
  // for a writer); a pipe, a console or a device is not a disk file.
  // The path in UTF-16, as every file function here takes it.
  const std::wstring wide = widePath(path);
  if (wide.empty()) return std::nullopt;
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> text;
  LARGE_INTEGER size{};
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) != 0 &&
      size.QuadPart >= 0 && static_cast<std::uint64_t>(size.QuadPart) <= limit) {
    // One byte more than the limit tells a file that grew since.
    std::string bytes(limit + 1, '\0');
    std::size_t have = 0;
    for (;;) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(bytes.size() - have);
      if (ReadFile(file, bytes.data() + have, want, &n, nullptr) == 0) break;
      have += n;
      if (n == 0 || have == bytes.size()) {
        if (have <= limit) {
          bytes.resize(have);
          text = std::move(bytes);
        }
        break;
      }
    }
  }
  CloseHandle(file);
  return text;
}

}  // namespace displays::picture
