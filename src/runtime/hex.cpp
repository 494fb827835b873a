#include "runtime/hex.h"

namespace lumivex {

std::string FormatHexBytes(const void* bytes, int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  if (!bytes || count <= 0) return text;
  const auto* data = static_cast<const unsigned char*>(bytes);
  const int shown = count > 10 ? 10 : count;
  for (int i = 0; i < shown; ++i) {
    if (i) text += ':';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0f];
  }
  return text;
}

void HexDump(FILE* stream, const void* bytes, int count, bool raw) {
  if (!stream) return;
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (data && count > 0) {
    if (raw) {
      fwrite(data, 1, static_cast<size_t>(count), stream);
    } else {
      for (int i = 0; i < count; ++i) {
        fprintf(stream, "%02x ", data[i]);
        if (i > 0 && i % 16 == 0) fputc('\n', stream);
      }
    }
  }
  fputc('\n', stream);
}

}  // namespace lumivex
