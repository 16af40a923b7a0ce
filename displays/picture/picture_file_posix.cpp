// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "displays/picture/picture_file.h"

namespace displays::picture {

std::FILE* createTemporary(const std::string& folder, const std::string& name, std::string& path) {
  static unsigned serial = 0;
  for (int tries = 0; tries < 100; ++tries) {
    path =
        folder + "/." + name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      errno = error;
    }
    return f;
  }
  return nullptr;
}

// Gives the file at `from` the name `to`, only if nothing has that name:
// a hard link, which never replaces and never follows what is there (a
// symlink among it); on a file system without them, a rename that does
// not replace. 0, or the errno (EEXIST: the name is taken).
int nameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int syncFile(std::FILE* file) { return ::fsync(fileno(file)) == 0 ? 0 : errno; }

std::tm localTimeOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

long utcOffsetSeconds(const std::tm& local) { return local.tm_gmtoff; }

}  // namespace displays::picture
