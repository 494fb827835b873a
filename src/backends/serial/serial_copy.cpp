#include "backends/serial/serial_copy.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "backends/serial/serial_line.h"
#include "runtime/job_data.h"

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

JobCopyResult CopyJobToPort(cups_file_t* job, int fd, size_t block_size, const char* source) {
  std::array<char, kSerialBufferSize> buffer;
  block_size = std::clamp<size_t>(block_size, 1, buffer.size());
  // The stream's descriptor, not the stream: the stream ends quietly where
  // compressed data is cut or damaged.
  JobDataReader reader(cupsFileNumber(job));
  for (;;) {
    ssize_t length = reader.Read(buffer.data(), block_size);
    if (length == 0) return JobCopyResult::kDone;
    if (length < 0) {
      ReportJobReadFailure(reader, source);
      return JobCopyResult::kReadFailed;
    }
    if (!WriteBlockToPort(fd, buffer.data(), static_cast<size_t>(length)))
      return JobCopyResult::kWriteFailed;
  }
}

}  // namespace lumivex
