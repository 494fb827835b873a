#include "runtime/handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lumivex {

void Fd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    const int error = errno;
    close(fd_);
    errno = error;
  }
  fd_ = fd;
}

int Fd::Close() { return fd_ < 0 ? 0 : close(release()); }

std::optional<PipePair> PipePair::Open(int flags) {
  int ends[2];
  if (pipe2(ends, flags) != 0) return std::nullopt;
  return PipePair{Fd(ends[0]), Fd(ends[1])};
}

void CupsFileClose::operator()(cups_file_t* file) const {
  // A file on descriptor 0 may still be one of our own.
  if (cupsFileNumber(file) == STDIN_FILENO && file == cupsFileStdin()) return;
  cupsFileClose(file);
}

}  // namespace lumivex
