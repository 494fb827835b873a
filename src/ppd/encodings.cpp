// LanguageEncoding names and the character sets they stand for.
#include <cups/language.h>

#include "ppd/status.h"
#include "ppd/text_compare.h"

namespace lumivex {

int PpdGetEncoding(const char* name) {
  struct Row {
    const char* name;
    int encoding;
  };
  // ISOLatin5 is the Turkish set, ISO-8859-9.
  static const Row kRows[] = {
      {"ISOLatin1", CUPS_ISO8859_1},   {"ISOLatin2", CUPS_ISO8859_2},
      {"ISOLatin5", CUPS_ISO8859_9},   {"JIS83-RKSJ", CUPS_WINDOWS_932},
      {"MacStandard", CUPS_MAC_ROMAN}, {"WindowsANSI", CUPS_WINDOWS_1252},
  };
  if (name) {
    for (const Row& row : kRows) {
      if (EqualsIgnoreCase(name, row.name)) return row.encoding;
    }
  }
  return CUPS_UTF8;
}

}  // namespace lumivex
