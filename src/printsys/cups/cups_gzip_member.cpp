#include "printsys/cups/cups_gzip_member.h"

namespace lumivex {

// 16 + MAX_WBITS: a gzip wrapper, whose trailer inflate checks.
CupsGzipMember::CupsGzipMember() : ready_(inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK) {}

CupsGzipMember::~CupsGzipMember() {
  if (ready_) inflateEnd(&stream_);
}

CupsGzipMember::Result CupsGzipMember::Feed(const void* data, size_t size, const Output& out) {
  if (!ready_) return Result::kDamaged;
  if (size == 0) return Result::kOk;
  if (ended_) return Result::kDamaged;
  stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream_.avail_in = static_cast<uInt>(size);
  char piece[16384];
  while (stream_.avail_in > 0) {
    stream_.next_out = reinterpret_cast<Bytef*>(piece);
    stream_.avail_out = sizeof piece;
    const int status = inflate(&stream_, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return Result::kDamaged;
    const size_t made = sizeof piece - stream_.avail_out;
    if (made > 0 && !out(piece, made)) return Result::kStopped;
    if (status == Z_STREAM_END) {
      ended_ = true;
      return stream_.avail_in > 0 ? Result::kDamaged : Result::kOk;
    }
    if (status == Z_BUF_ERROR && stream_.avail_out != 0) break;  // wants more input
  }
  return Result::kOk;
}

}  // namespace lumivex
