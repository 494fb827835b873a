#include "runtime/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace lumivex {

Fd OpenRegularFile(const char* path) {
  if (!path) {
    errno = EINVAL;
    return Fd();
  }
  Fd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fd;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Fd();
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return Fd();
  }
  if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return Fd();
  return fd;
}

}  // namespace lumivex
