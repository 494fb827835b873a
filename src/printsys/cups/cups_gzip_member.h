// A gzip PPD as the client library reads it: the first member only. The
// bytes are unpacked as they come, with the member's trailer (CRC and
// length) checked; anything after that trailer would never be read, so a
// gzip file is whole only as one member that ends where the file ends.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <functional>

namespace lumivex {

class CupsGzipMember {
 public:
  enum class Result { kOk, kDamaged, kStopped };
  // Takes each unpacked piece; false stops the unpacking.
  using Output = std::function<bool(const char* data, size_t size)>;

  CupsGzipMember();
  ~CupsGzipMember();
  CupsGzipMember(const CupsGzipMember&) = delete;
  CupsGzipMember& operator=(const CupsGzipMember&) = delete;

  // Unpacks the next bytes of the file into out: kDamaged for a damaged
  // stream or for bytes after the trailer, kStopped when out said so.
  Result Feed(const void* data, size_t size, const Output& out);
  // Whether the trailer has been read and checked: the member is whole.
  bool Ended() const { return ended_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

// Whether the bytes begin as a gzip file does.
inline bool IsGzipMagic(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

}  // namespace lumivex
