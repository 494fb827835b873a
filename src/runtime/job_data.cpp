#include "runtime/job_data.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/job_values.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// As much as one read takes in; small pieces are served from it.
constexpr size_t kInputSize = 8192;
constexpr unsigned char kGzipStart[] = {0x1f, 0x8b, 0x08};  // magic and deflate

}  // namespace

ssize_t ReadWaiting(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Clearing O_NONBLOCK would change the open file under its other
    // users; waiting for data leaves it as it is.
    pollfd entry{fd, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
  }
}

JobDataReader::JobDataReader(int fd, bool unpack)
    : fd_(fd), kind_(unpack ? Kind::kUnknown : Kind::kPlain), input_(kInputSize) {}

JobDataReader::~JobDataReader() {
  if (inflating_) inflateEnd(&stream_);
}

bool JobDataReader::Fail(std::string why, bool damaged) {
  if (error_.empty()) {
    error_ = std::move(why);
    damaged_ = damaged;
  }
  return false;
}

bool JobDataReader::TakeInput() {
  if (ended_) return false;
  const ssize_t got = ReadWaiting(fd_, input_.data(), input_.size());
  if (got < 0) return Fail(strerror(errno), false);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  stream_.next_in = input_.data();
  stream_.avail_in = static_cast<uInt>(got);
  return true;
}

// Reads until the first three bytes tell gzip data from plain data.
bool JobDataReader::Sniff() {
  while (held_ < sizeof kGzipStart && !ended_) {
    const ssize_t got = ReadWaiting(fd_, input_.data() + held_, input_.size() - held_);
    if (got < 0) return Fail(strerror(errno), false);
    if (got == 0) ended_ = true;
    held_ += static_cast<size_t>(got);
  }
  const size_t compared = std::min(held_, sizeof kGzipStart);
  const bool gzip = compared >= 2 && std::memcmp(input_.data(), kGzipStart, compared) == 0;
  if (!gzip) {
    kind_ = Kind::kPlain;
    return true;
  }
  // Only the magic and nothing more is a member that was cut, not text.
  if (held_ < sizeof kGzipStart) return Fail("compressed data cut short", true);
  kind_ = Kind::kGzip;
  // 16 + MAX_WBITS: the gzip wrapper, whose trailer inflate checks.
  if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK)
    return Fail("cannot start unpacking the compressed data", false);
  inflating_ = true;
  stream_.next_in = input_.data();
  stream_.avail_in = static_cast<uInt>(held_);
  held_ = 0;
  return true;
}

ssize_t JobDataReader::Unpack(char* buffer, size_t size) {
  stream_.next_out = reinterpret_cast<Bytef*>(buffer);
  stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, INT_MAX));
  const uInt asked = stream_.avail_out;
  for (;;) {
    const bool input = stream_.avail_in > 0 || TakeInput();
    if (!input) {
      if (!error_.empty()) return -1;
      // The end of the data: whole only between two members.
      if (!in_member_) return 0;
    }
    in_member_ = true;
    // At the end of the data inflate may still hold bits and a match it
    // could not give out into a full piece; what they make, damage
    // included, must not depend on the size of the pieces.
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const ssize_t made = asked - stream_.avail_out;
    if (status == Z_STREAM_END) {
      // Another member may follow; anything else after it is damage,
      // which inflate finds in the next member's header.
      in_member_ = false;
      inflateReset(&stream_);
    } else if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
      // No progress without more input.
      if (!input) {
        Fail("compressed data cut short", true);
        return -1;
      }
    } else if (status != Z_OK) {
      Fail(stream_.msg ? stream_.msg : "damaged compressed data", true);
      return -1;
    }
    if (made > 0) return made;
  }
}

ssize_t JobDataReader::Read(char* buffer, size_t size) {
  // Full pieces, as the library's streams give them: a pipe's small writes
  // do not become small writes to the printer.
  size_t total = 0;
  while (total < size) {
    const ssize_t got = ReadSome(buffer + total, size - total);
    if (got < 0) {
      if (total > 0) break;  // the failure shows at the next read
      return -1;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

ssize_t JobDataReader::ReadSome(char* buffer, size_t size) {
  if (!error_.empty()) return -1;
  if (size == 0) return 0;
  if (kind_ == Kind::kUnknown && !Sniff()) return -1;
  if (kind_ == Kind::kGzip) return Unpack(buffer, size);
  if (held_ == 0) {
    if (ended_) return 0;
    // A large piece is read in place; small ones come from one larger read
    // each, not from a read per piece.
    const bool in_place = size >= input_.size();
    const ssize_t got = ReadWaiting(fd_, in_place ? buffer : reinterpret_cast<char*>(input_.data()),
                                    in_place ? size : input_.size());
    if (got < 0) {
      Fail(strerror(errno), false);
      return -1;
    }
    if (got == 0) ended_ = true;
    if (in_place || got == 0) return got;
    held_from_ = 0;
    held_ = static_cast<size_t>(got);
  }
  const size_t given = std::min(held_, size);
  std::memcpy(buffer, input_.data() + held_from_, given);
  held_from_ += given;
  held_ -= given;
  return static_cast<ssize_t>(given);
}

void ReportJobReadFailure(const JobDataReader& reader, const char* source) {
  if (!reader.Damaged()) {
    fprintf(stderr, "ERROR: Unable to read print file: %s\n", reader.Error().c_str());
    return;
  }
  const std::string job = ControlBytesMasked(std::string("\"") + JobTitle() + "\" (" +
                                             (source && *source ? source : "standard input") + ")");
  fprintf(stderr, "ERROR: Job %s is damaged (%s); it did not print whole\n", job.c_str(),
          reader.Error().c_str());
}

}  // namespace lumivex
