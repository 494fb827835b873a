// Conversion of PPD display texts to UTF-8 from the character set that the
// file's LanguageEncoding names (a cups_encoding_t code).
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace lumivex {

// The iconv name of a character-set code that PpdGetEncoding gives.
const char* PpdCharsetName(int encoding);

// Keeps one iconv descriptor for the current source character set.
class Utf8Converter {
 public:
  Utf8Converter() = default;
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;
  ~Utf8Converter();

  // `text` converted to UTF-8 and cut to at most `max_bytes` on a character
  // boundary. A byte that cannot be converted becomes "?".
  std::string Convert(int encoding, std::string_view text, size_t max_bytes);

  // Whether Convert gives `text` back as it is, only cut: UTF-8 and ASCII
  // texts, and ASCII texts in a set whose first half is ASCII.
  static bool KeepsText(int encoding, std::string_view text);

 private:
  int encoding_ = -1;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// One-off conversion.
std::string ConvertToUtf8(int encoding, std::string_view text, size_t max_bytes);

}  // namespace lumivex
