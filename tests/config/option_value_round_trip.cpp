#include "config/option_value_round_trip.h"

#include <cups/cups.h>

#include "config/option_strings.h"
#include "config/queue_option_parse.h"
#include "printsys/queue.h"
#include "runtime/real_text.h"

namespace option_value_round_trip {

namespace {

struct ScratchQueue : lumivex::Queue {};

std::string LpReads(const std::string& text, const std::string& value) {
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(text.c_str(), 0, &options);
  std::string fault;
  if (count != 1 || std::string(options[0].name) != "n" || options[0].value != value)
    fault = "lp reads " + text + " as " + std::to_string(count) + " option(s)" +
            (count > 0 ? std::string(", the first ") + options[0].value : "");
  cupsFreeOptions(count, options);
  return fault;
}

}  // namespace

std::string Check(std::string_view data) {
  // Option texts are C strings.
  const std::string value(data.substr(0, data.find('\0')));
  const std::string text = "n=" + lumivex::QuoteOptionValue(value);
  if (std::string fault = LpReads(text, value); !fault.empty()) return fault;

  // Our parser reads back every value quoted for an option text.
  ScratchQueue queue;
  if (lumivex::ParseQueueOptions(&queue, text.c_str(), 0, 1) != 1)
    return "our parser splits " + text;
  const char* back = lumivex::QueueOptionValue(&queue, "n");
  if (!back || back != value) return "our parser reads " + text + " as " + (back ? back : "none");

  const std::string real = lumivex::NormalizeReal(value);
  if (lumivex::NormalizeReal(real) != real) return "the real " + real + " changes when read again";
  return "";
}

}  // namespace option_value_round_trip
