#include "config/queue_option_parse.h"

#include <strings.h>

#include <cctype>
#include <string>

#include "config/printer.h"
#include "config/printer_options.h"
#include "printsys/queue.h"

namespace lumivex {

namespace {

bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

void SkipSpace(const char*& p) {
  while (*p && IsSpace(*p)) ++p;
}

std::string QuotedValue(const char*& p) {
  char quote = *p++;
  const char* start = p;
  while (*p && *p != quote) ++p;
  std::string value(start, p);
  if (*p) ++p;  // the closing quote; without one the rest of the text is taken
  return value;
}

// Runs to the first white space that no backslash escapes; the escaping
// backslash is dropped.
std::string PlainValue(const char*& p) {
  std::string value;
  while (*p && !IsSpace(*p)) {
    if (*p == '\\' && p[1] && IsSpace(p[1])) ++p;
    value += *p++;
  }
  return value;
}

}  // namespace

int ParseQueueOptions(Queue* queue, const char* text, int store, int bare_booleans) {
  if (!queue || !text) return 0;
  Printer* printer = PrinterForQueue(queue);
  int count = 0;
  const char* p = text;
  for (;;) {
    SkipSpace(p);
    if (!*p || *p == '=') break;
    const char* name_start = p;
    while (*p && !IsSpace(*p) && *p != '=') ++p;
    std::string name(name_start, p);
    SkipSpace(p);

    std::string value;
    int scramble;
    if (*p == '=') {
      ++p;
      value = (*p == '\'' || *p == '"') ? QuotedValue(p) : PlainValue(p);
      SkipSpace(p);
      scramble = -1;  // as the PPD option asks
    } else {
      if (bare_booleans) {
        if (strncasecmp(name.c_str(), "no", 2) == 0) {
          name.erase(0, 2);
          value = "false";
        } else {
          value = "true";
        }
      }
      scramble = 0;
    }

    if (printer)
      SetPrinterOption(printer, name.c_str(), value.c_str(), store, 1, scramble);
    else
      SetQueueOption(queue, name.c_str(), value.c_str());
    ++count;
  }
  return count;
}

int ParseQueueOptionArgs(Queue* queue, int count, const char* const* texts, int bare_booleans) {
  if (!queue || count <= 0) return 0;
  int total = 0;
  for (int i = 0; i < count; ++i) total += ParseQueueOptions(queue, texts[i], 0, bare_booleans);
  return total;
}

}  // namespace lumivex
