// Copying one job's bytes to the serial port, unchanged, a block at a time.
#pragma once

#include <cups/file.h>

#include <cstddef>

namespace lumivex {

enum class JobCopyResult {
  kDone,         // the data ended and every byte was written
  kWriteFailed,  // reported; the rest of the job was dropped
  kReadFailed,   // unreadable or damaged data, reported; the rest was dropped
};

// Writes the whole block, continuing short writes and repeating interrupted
// ones; a write refused with ENOTTY gets one more try. false after the
// failure was reported.
bool WriteBlockToPort(int fd, const char* bytes, size_t count);

// Reads the job in blocks of block_size bytes (1 to 8192) and writes each to
// the port before the next read. Gzip data goes out unpacked; when it turns
// out cut or damaged, the message names the job by its title and source.
JobCopyResult CopyJobToPort(cups_file_t* job, int fd, size_t block_size,
                            const char* source = nullptr);

}  // namespace lumivex
