// A job's bytes as the printer is to get them, read from a descriptor:
// plain data as it is, gzip data unpacked member after member (as gzip -d
// does) with every member's check and length verified. The client
// library's file streams end quietly where compressed data is damaged; this
// reader says so, so that a job that did not print whole fails.
#pragma once

#include <sys/types.h>
#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace lumivex {

// read(2) that also waits on a non-blocking descriptor: it polls for data
// instead of spinning, and repeats interrupted calls. The descriptor's
// flags are left alone, since the open file may be the writer's too.
ssize_t ReadWaiting(int fd, void* buffer, size_t size);

class JobDataReader {
 public:
  // Reads fd from where it stands; the descriptor stays the caller's.
  // Without unpack every byte comes as it is stored.
  explicit JobDataReader(int fd, bool unpack = true);
  ~JobDataReader();
  JobDataReader(const JobDataReader&) = delete;
  JobDataReader& operator=(const JobDataReader&) = delete;

  // size bytes of the job, fewer only at its end (> 0); 0 once the data
  // has ended whole; -1 when it cannot be read or is damaged, and from then
  // on.
  ssize_t Read(char* buffer, size_t size);
  // Why Read gave -1.
  const std::string& Error() const { return error_; }
  // Read failed on the data itself, not on the descriptor.
  bool Damaged() const { return damaged_; }

 private:
  bool Fail(std::string why, bool damaged);
  bool TakeInput();  // false at the end of the data or on failure
  bool Sniff();
  ssize_t ReadSome(char* buffer, size_t size);
  ssize_t Unpack(char* buffer, size_t size);

  int fd_;
  enum class Kind { kUnknown, kPlain, kGzip } kind_ = Kind::kUnknown;
  std::vector<unsigned char> input_;
  size_t held_ = 0;  // bytes of plain data read in and not yet handed out
  size_t held_from_ = 0;
  bool ended_ = false;
  z_stream stream_{};
  bool inflating_ = false;
  bool in_member_ = false;  // bytes of a member taken since the last one ended
  std::string error_;
  bool damaged_ = false;
};

// Reports on standard error, for the spooler, why the reader failed: a
// damaged job is named by its title and source (where its data came from).
void ReportJobReadFailure(const JobDataReader& reader, const char* source);

}  // namespace lumivex
