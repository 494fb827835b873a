#include "printsys/cups/cups_ppd_source.h"

#include <unistd.h>

#include <cerrno>

#include "printsys/cups/cups_gzip_member.h"

namespace lumivex {

namespace {

constexpr size_t kBlock = 65536;

// The next block at offset; 0 at the end, -1 on a read error.
ssize_t ReadAt(int fd, unsigned char* buffer, off_t offset) {
  for (;;) {
    const ssize_t got = pread(fd, buffer, kBlock, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<long long> PlainLength(int fd) {
  unsigned char buffer[kBlock];
  long long total = 0;
  for (;;) {
    const ssize_t got = ReadAt(fd, buffer, total);
    if (got < 0) return std::nullopt;
    if (got == 0) return total;
    total += got;
  }
}

std::optional<long long> GzipLength(int fd) {
  CupsGzipMember member;
  unsigned char in[kBlock];
  long long total = 0;
  const auto count = [&total](const char*, size_t size) {
    total += static_cast<long long>(size);
    return true;
  };
  for (off_t offset = 0;;) {
    const ssize_t got = ReadAt(fd, in, offset);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    offset += got;
    if (member.Feed(in, static_cast<size_t>(got), count) != CupsGzipMember::Result::kOk)
      return std::nullopt;
  }
  if (!member.Ended()) return std::nullopt;
  return total;
}

}  // namespace

std::optional<long long> CupsWholePpdLength(int fd) {
  unsigned char magic[2];
  ssize_t got;
  while ((got = pread(fd, magic, sizeof magic, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0) return std::nullopt;
  if (IsGzipMagic(magic, static_cast<size_t>(got))) return GzipLength(fd);
  return PlainLength(fd);
}

}  // namespace lumivex
