#include "ppd/locale_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "ppd/records.h"
#include "runtime/locale.h"

namespace lumivex {

namespace {

constexpr size_t kMaxBytes = 255;
const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);

// Length of the UTF-8 sequence that starts with this byte; 1 for a byte that
// starts none, so that it alone is skipped.
size_t SequenceLength(unsigned char lead, size_t left) {
  size_t length = 1;
  if (lead >= 0xf0 && lead <= 0xf4)
    length = 4;
  else if (lead >= 0xe0)
    length = lead <= 0xef ? 3 : 1;
  else if (lead >= 0xc2)
    length = 2;
  return length <= left ? length : left;
}

}  // namespace

std::string ConvertFromPpdCharset(PpdFile* ppd, const char* text) {
  if (text == nullptr) return "";
  if (ppd == nullptr) return text;
  if (ppd->converter == nullptr) {
    // Display texts are stored in UTF-8, whatever the file's own set was.
    ppd->converter = iconv_open(GetCodeset(), "UTF-8");
  }
  if (ppd->converter == kFailed) return text;

  iconv(ppd->converter, nullptr, nullptr, nullptr, nullptr);
  char out[kMaxBytes];
  char* in_ptr = const_cast<char*>(text);
  size_t in_left = strlen(text);
  char* out_ptr = out;
  size_t out_left = sizeof out;
  while (in_left > 0) {
    if (iconv(ppd->converter, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG || out_left == 0) break;
    // Not convertible here: a "?" in its place, and on with the rest.
    const size_t skip = SequenceLength(static_cast<unsigned char>(*in_ptr), in_left);
    in_ptr += skip;
    in_left -= skip;
    *out_ptr++ = '?';
    --out_left;
  }
  // Shift sequences of a stateful codeset, when room is left.
  iconv(ppd->converter, nullptr, nullptr, &out_ptr, &out_left);
  return std::string(out, static_cast<size_t>(out_ptr - out));
}

}  // namespace lumivex
