#include <strings.h>

#include <cstring>

#include "config/core.h"
#include "runtime/locale.h"

namespace lumivex {

namespace {
int g_letter_default = 0;

bool IsBlank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != '\f' &&
        *text != '\v')
      return false;
  return true;
}
}  // namespace

void DetectPaperDefault() {
  const char* language = InitLocale("ppd");
  if (!language) language = "";
  g_letter_default = IsBlank(language) || strstr(language, "_US") || strstr(language, "_BR") ||
                             strcmp(language, "(null)") == 0 || strcmp(language, "C") == 0 ||
                             strcasecmp(language, "POSIX") == 0
                         ? 1
                         : 0;
}

int DefaultIsLetter() { return g_letter_default; }

}  // namespace lumivex
