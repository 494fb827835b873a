#include "printsys/cups/cups_ppd_source.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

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
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper, whose trailer inflate checks.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  unsigned char in[kBlock];
  unsigned char out[kBlock];
  off_t offset = 0;
  long long total = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.avail_in == 0) {
      const ssize_t got = ReadAt(fd, in, offset);
      if (got <= 0) break;  // a read error, or the end before the trailer
      offset += got;
      stream.next_in = in;
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = out;
    stream.avail_out = sizeof out;
    result = inflate(&stream, Z_NO_FLUSH);
    total += static_cast<long long>(sizeof out - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_OK;  // wants more input
  }
  const uInt left = stream.avail_in;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  // The reader stops at the first member's trailer: whatever follows it (a
  // second member with the file's last lines) would not be read.
  unsigned char next;
  if (left > 0) return std::nullopt;
  ssize_t got;
  while ((got = pread(fd, &next, 1, offset)) < 0 && errno == EINTR) {
  }
  return got == 0 ? std::optional<long long>(total) : std::nullopt;
}

}  // namespace

std::optional<long long> CupsWholePpdLength(int fd) {
  unsigned char magic[2];
  ssize_t got;
  while ((got = pread(fd, magic, sizeof magic, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0) return std::nullopt;
  if (got == 2 && magic[0] == 0x1f && magic[1] == 0x8b) return GzipLength(fd);
  return PlainLength(fd);
}

}  // namespace lumivex
