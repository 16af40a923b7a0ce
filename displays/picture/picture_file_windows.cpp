// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "displays/picture/picture_file.h"
#include "displays/picture/wide_path.h"

namespace displays::picture {

std::FILE* createTemporary(const std::string& folder, const std::string& name, std::string& path) {
  static unsigned serial = 0;
  for (int tries = 0; tries < 100; ++tries) {
    path = folder + "/." + name + ".part-" + std::to_string(_getpid()) + "-" +
           std::to_string(++serial);
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
      errno = ENOENT;  // no folder has a name that is no UTF-8
      return nullptr;
    }
    const int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) {
      const int error = errno;
      _close(fd);
      _wunlink(wide.c_str());
      errno = error;
    }
    return f;
  }
  return nullptr;
}

// A move that is not allowed to replace what has the name (no
// MOVEFILE_REPLACE_EXISTING: a name taken, by a file, a folder or a link,
// fails with ERROR_ALREADY_EXISTS and leaves it as it is), written through
// before it returns.
int nameWithoutReplacing(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = widePath(from);
  const std::wstring wideTo = widePath(to);
  if (wideFrom.empty() || wideTo.empty()) return ENOENT;
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

void removeFile(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

int syncFile(std::FILE* file) { return _commit(_fileno(file)) == 0 ? 0 : errno; }

// A folder cannot be flushed on Windows: the move above is written
// through.
void syncFolder(const std::string&) {}

std::tm localTimeOf(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

long utcOffsetSeconds(const std::tm& local) {
  // The same fields read as UTC and as local time: the difference of the
  // two instants is the offset.
  std::tm asUtc = local;
  std::tm asLocal = local;
  return static_cast<long>(_mkgmtime(&asUtc) - std::mktime(&asLocal));
}

}  // namespace displays::picture
