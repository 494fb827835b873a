#include "ppd/text_conversion.h"

#include <cups/language.h>

#include <cerrno>
#include <vector>

#include "ppd/fixed_text.h"

namespace lumivex {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Single-byte sets whose first half is ASCII, so that an ASCII text (nearly
// every display text) is already its own UTF-8 and needs no trip through
// iconv. Not Shift-JIS, which has its own ideas about 0x5C and 0x7E.
bool KeepsAscii(int encoding) {
  switch (encoding) {
    case CUPS_ISO8859_1:
    case CUPS_ISO8859_2:
    case CUPS_ISO8859_5:
    case CUPS_ISO8859_9:
    case CUPS_MAC_ROMAN:
    case CUPS_WINDOWS_1252:
      return true;
    default:
      return false;
  }
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

const char* PpdCharsetName(int encoding) {
  switch (encoding) {
    case CUPS_ISO8859_1:
      return "ISO-8859-1";
    case CUPS_ISO8859_2:
      return "ISO-8859-2";
    case CUPS_ISO8859_5:
      return "ISO-8859-5";
    case CUPS_ISO8859_9:
      return "ISO-8859-9";
    case CUPS_WINDOWS_932:
      return "CP932";
    case CUPS_MAC_ROMAN:
      return "MACINTOSH";
    case CUPS_WINDOWS_1252:
      return "CP1252";
    default:
      return "UTF-8";
  }
}

Utf8Converter::~Utf8Converter() {
  if (cd_ != kNoConverter) iconv_close(cd_);
}

bool Utf8Converter::KeepsText(int encoding, std::string_view text) {
  return encoding == CUPS_UTF8 || encoding == CUPS_US_ASCII ||
         (KeepsAscii(encoding) && IsAscii(text));
}

std::string Utf8Converter::Convert(int encoding, std::string_view text, size_t max_bytes) {
  std::string out;
  if (KeepsText(encoding, text)) {
    out.assign(text.substr(0, Utf8CutLength(text, max_bytes)));
    return out;
  }
  if (encoding != encoding_) {
    if (cd_ != kNoConverter) iconv_close(cd_);
    cd_ = iconv_open("UTF-8", PpdCharsetName(encoding));
    encoding_ = encoding;
  }
  if (cd_ == kNoConverter) {
    // No converter for this set: keep the ASCII bytes only.
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    out.resize(Utf8CutLength(out, max_bytes));
    return out;
  }
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> buffer(text.size() * 4 + 8);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dest = buffer.data();
  size_t dest_left = buffer.size();
  while (in_left > 0) {
    if (iconv(cd_, &in, &in_left, &dest, &dest_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || dest_left == 0) break;
    // An invalid or incomplete sequence: one "?" for its first byte.
    *dest++ = '?';
    --dest_left;
    ++in;
    --in_left;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  iconv(cd_, nullptr, nullptr, &dest, &dest_left);
  out.assign(buffer.data(), static_cast<size_t>(dest - buffer.data()));
  out.resize(Utf8CutLength(out, max_bytes));
  return out;
}

std::string ConvertToUtf8(int encoding, std::string_view text, size_t max_bytes) {
  Utf8Converter converter;
  return converter.Convert(encoding, text, max_bytes);
}

size_t Utf8CutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // Step back over continuation bytes to the start of the cut character; a
  // run longer than a UTF-8 sequence is not UTF-8, so cut it bytewise.
  size_t cut = limit;
  for (int i = 0; i < 4 && cut > 0; ++i) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) return cut;
    --cut;
  }
  return limit;
}

}  // namespace lumivex
