#include "config/queue_option_parse.h"

#include <strings.h>

#include <optional>
#include <string>

#include "config/printer.h"
#include "config/printer_options.h"
#include "printsys/queue.h"
#include "runtime/option_words.h"

namespace lumivex {

int ParseQueueOptions(Queue* queue, const char* text, int store, int bare_booleans) {
  if (!queue || !text) return 0;
  Printer* printer = PrinterForQueue(queue);
  int count = 0;
  const char* p = text;
  while (std::optional<OptionWord> word = ReadOptionWord(p)) {
    std::string& name = word->name;
    std::string value;
    int scramble;
    if (word->value) {
      value = std::move(*word->value);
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
