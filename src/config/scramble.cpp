#include "config/scramble.h"

#include <cstdint>

namespace lumivex {

namespace {

// The key's bytes over and over; an empty key acts as a single 0 byte.
class KeyStream {
 public:
  explicit KeyStream(const char* key) : key_(key) {}
  unsigned char Next() {
    unsigned char byte = static_cast<unsigned char>(key_[position_]);
    if (byte != 0 && key_[position_ + 1] != '\0')
      ++position_;
    else
      position_ = 0;
    return byte;
  }

 private:
  const char* key_;
  size_t position_ = 0;
};

}  // namespace

std::optional<std::string> ScrambleValue(const char* value, const char* key) {
  if (!value || !key) return std::nullopt;
  KeyStream keys(key);
  std::string result;
  for (const char* p = value; *p; ++p) {
    // The byte as a signed 8-bit number; the high letter keeps its sign, so
    // files written with negative bytes still read back.
    int x = static_cast<std::int8_t>(static_cast<unsigned char>(*p) ^ keys.Next());
    int high = x < 0 ? -((-x + 15) / 16) : x / 16;  // x >> 4, rounding down
    result += static_cast<char>('a' + (x & 15));
    result += static_cast<char>('a' + high);
  }
  return result;
}

std::optional<std::string> UnscrambleValue(const char* scrambled, const char* key) {
  if (!scrambled || !key) return std::nullopt;
  KeyStream keys(key);
  std::string result;
  for (const char* p = scrambled; p[0] && p[1]; p += 2) {
    unsigned low = static_cast<unsigned>(p[0] - 'a');
    unsigned high = static_cast<unsigned>(p[1] - 'a');
    unsigned char byte = static_cast<unsigned char>(((low | (high << 4)) ^ keys.Next()) & 0xff);
    if (byte == 0) break;
    result += static_cast<char>(byte);
  }
  return result;
}

void XorBuffer(unsigned char* buffer, size_t length) {
  static constexpr unsigned char kKey[2] = {0x5a, 0xc3};
  for (size_t i = 0; i < length; ++i) buffer[i] ^= kKey[i % 2];
}

}  // namespace lumivex
