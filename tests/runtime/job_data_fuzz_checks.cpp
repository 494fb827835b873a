#include "job_data_fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "runtime/handles.h"
#include "runtime/job_data.h"

namespace job_data_fuzz {

namespace {

struct Outcome {
  std::string data;
  bool whole = false;
  bool damaged = false;
  std::string error;
};

Outcome ReadBack(const std::string& input, size_t piece) {
  Outcome outcome;
  lumivex::Fd fd(memfd_create("job", MFD_CLOEXEC));
  if (!fd || write(fd.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      lseek(fd.get(), 0, SEEK_SET) != 0)
    return outcome;
  lumivex::JobDataReader reader(fd.get());
  std::string buffer(piece, '\0');
  for (;;) {
    const ssize_t got = reader.Read(buffer.data(), piece);
    if (got <= 0) {
      outcome.whole = got == 0;
      outcome.damaged = reader.Damaged();
      outcome.error = reader.Error();
      return outcome;
    }
    outcome.data.append(buffer.data(), static_cast<size_t>(got));
  }
}

std::string Gzip(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

bool LooksGzip(const std::string& input) {
  return input.size() >= 2 && input[0] == '\x1f' && input[1] == '\x8b' &&
         (input.size() == 2 || input[2] == '\x08');
}

}  // namespace

std::string Check(const std::string& input) {
  // Damage shows only after the bytes inflate has already handed out, and
  // how many those are depends on the size of the reads: every size must
  // report the same damage and give a prefix of the same bytes, and whole
  // data must come out the same at every size.
  const Outcome small = ReadBack(input, 7);
  for (const size_t piece : {size_t{1000}, size_t{8192}, size_t{65536}}) {
    const Outcome large = ReadBack(input, piece);
    if (small.whole != large.whole || small.damaged != large.damaged ||
        small.error != large.error)
      return "the read size changed whether the data ended whole or damaged";
    const bool small_shorter = small.data.size() <= large.data.size();
    const std::string& shorter = small_shorter ? small.data : large.data;
    const std::string& longer = small_shorter ? large.data : small.data;
    if (longer.compare(0, shorter.size(), shorter) != 0)
      return "the read size changed the bytes read";
    if (small.whole && small.data != large.data) return "the read size changed whole data";
  }
  if (!LooksGzip(input)) {
    if (!small.whole || small.data != input) return "plain data did not come back unchanged";
    return "";
  }
  if (!small.whole && !small.damaged) return "a memory file failed to read";
  // Deflate expands by at most about 1032 to 1.
  if (small.data.size() > 1100 * input.size() + 1024) return "more data than the input can hold";
  if (small.whole) {
    const std::string again = Gzip(small.data);
    if (again.empty()) return "could not gzip the data again";
    const Outcome round = ReadBack(again, 8192);
    if (!round.whole || round.data != small.data) return "gzipped again, the data changed";
  }
  return "";
}

}  // namespace job_data_fuzz
