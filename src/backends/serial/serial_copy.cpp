#include "backends/serial/serial_copy.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "backends/serial/serial_line.h"

namespace lumivex {

bool WriteBlockToPort(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == ENOTTY) written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      perror("ERROR: Unable to send print file to printer");
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

JobCopyResult CopyJobToPort(cups_file_t* job, int fd, size_t block_size) {
  std::array<char, kSerialBufferSize> buffer;
  block_size = std::clamp<size_t>(block_size, 1, buffer.size());
  for (;;) {
    // The stream gives -1 both at the end and on failure; only a failure
    // leaves errno set.
    errno = 0;
    ssize_t length = cupsFileRead(job, buffer.data(), block_size);
    if (length <= 0) {
      if (length < 0 && errno != 0) {
        perror("ERROR: Unable to read print file");
        return JobCopyResult::kReadFailed;
      }
      return JobCopyResult::kDone;
    }
    if (!WriteBlockToPort(fd, buffer.data(), static_cast<size_t>(length)))
      return JobCopyResult::kWriteFailed;
  }
}

}  // namespace lumivex
