// "<hex>" sequences in PPD strings.
#include <string>

#include "ppd/line_reader.h"

namespace lumivex {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t PpdDecodeHex(std::string& text) {
  if (text.find('<') == std::string::npos) return text.size();  // the common case
  size_t out = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text[i] == '<' && i + 1 < n && HexValue(text[i + 1]) >= 0) {
      ++i;
      while (i + 1 < n && HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) {
        text[out++] = static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
        i += 2;
      }
      if (i < n && HexValue(text[i]) >= 0) ++i;  // a lone digit is dropped
      while (i < n && text[i] != '>') ++i;
      while (i < n && text[i] == '>') ++i;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return out;
}

}  // namespace lumivex
