#include "config/option_strings.h"

#include <cups/cups.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <optional>

#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "ppd/conflicts.h"
#include "ppd/numbers.h"
#include "ppd/page_sizes.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "runtime/real_text.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool IsPassword(const PpdOption& option) {
  return option.ui == kPpdUiText && (option.minimum.integer & kPpdTextPassword) != 0;
}

const PpdChoice* FirstMarked(const PpdOption& option) {
  for (const PpdChoice& choice : option.choices)
    if (choice.marked) return &choice;
  return nullptr;
}

// The value a PPD option carries when it differs from its stored value S.
std::optional<std::string> ChangedValue(Printer* printer, PpdFile* ppd, const PpdOption& option) {
  std::optional<std::string> stored = GetPrinterOption(printer, option.keyword.c_str());
  switch (option.ui) {
    case kPpdUiInteger:
      if (stored && ReadInteger(*stored) == option.value.integer) return std::nullopt;
      return std::to_string(option.value.integer);
    case kPpdUiReal: {
      // Compared in one written form, so "1,8" stored under a decimal-comma
      // locale equals 1.8.
      std::string value = FormatReal(option.value.real);
      if (stored && NormalizeReal(*stored) == value) return std::nullopt;
      return value;
    }
    case kPpdUiText: {
      std::string text = option.text_value.str();
      if ((stored && *stored != text) || IsNotBlank(text.c_str())) return text;
      return std::nullopt;
    }
    default: {
      const PpdChoice* marked = FirstMarked(option);
      if (!marked || (stored && *stored == marked->choice.c_str())) return std::nullopt;
      if (option.keyword.view() == "PageSize" && marked->choice.view() == "Custom")
        return CustomPageSizeValue(ppd);
      return marked->choice.str();
    }
  }
}

// Visits the PPD options of the top-level groups, in order, that differ.
template <typename Visit>
void ForEachChangedOption(Printer* printer, PpdFile* ppd, Visit visit) {
  if (!ppd) return;
  for (PpdGroup& group : ppd->groups)
    for (PpdOption& option : group.options)
      if (std::optional<std::string> value = ChangedValue(printer, ppd, option))
        visit(option, *value);
}

// Whether a queue option equals its stored value (a valueless one never does).
bool QueueOptionUnchanged(Printer* printer, const QueueOption& option) {
  if (!option.value || !IsNotBlank(option.value->c_str())) return false;
  std::optional<std::string> stored = GetPrinterOption(printer, option.name.c_str());
  return stored && strcasecmp(stored->c_str(), option.value->c_str()) == 0;
}

bool HasValue(const QueueOption& option) {
  return option.value && IsNotBlank(option.value->c_str());
}

std::string Pair(std::string_view name, std::string_view value) {
  std::string pair(name);
  pair += '=';
  pair += QuoteOptionValue(value);
  return pair;
}

}  // namespace

std::string CustomPageSizeValue(PpdFile* ppd) {
  PpdSize* size = PpdPageSize(ppd, "Custom");
  double width = size ? size->width : 0.0;
  double length = size ? size->length : 0.0;
  return "Custom." + FormatReal(width, 2) + "x" + FormatReal(length, 2);
}

int StringInList(const char* text, const char* const* list) {
  if (!text || !list) return 0;
  for (; *list; ++list)
    if (strcmp(text, *list) == 0) return 1;
  return 0;
}

std::string QuoteOptionValue(std::string_view value) {
  bool plain = !value.empty() && value.front() != '{';
  for (char c : value)
    if (c == '\'' || c == '"' || c == '\\' || isspace(static_cast<unsigned char>(c))) plain = false;
  if (plain || value.empty()) return std::string(value);
  // The quote the value does not hold, so that only backslashes need escapes.
  char quote = value.find('\'') == std::string_view::npos ? '\'' : '"';
  if (quote == '"' && value.find('"') != std::string_view::npos) quote = '\'';
  std::string quoted(1, quote);
  for (char c : value) {
    if (c == quote || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += quote;
  return quoted;
}

std::string FilterOptionString(Printer* printer, const char* const* exclude, int mode) {
  std::string text;
  PpdFile* ppd = PrinterPpd(printer);
  ForEachChangedOption(printer, ppd, [&](const PpdOption& option, const std::string& value) {
    const char* keyword = option.keyword.c_str();
    if (StringInList(keyword, exclude) || IsPassword(option)) return;
    if (mode != 3 && mode != 0) {
      const bool installable = PpdIsInstallable(ppd, keyword);
      if (((mode & 0x1) && !installable) || ((mode & 0x2) && installable)) return;
    }
    text += ' ';
    text += Pair(keyword, value);
  });
  for (QueueOption* option = FirstQueueOption(PrinterQueue(printer)); option;
       option = NextQueueOption(option)) {
    if (StringInList(option->name.c_str(), exclude) || QueueOptionUnchanged(printer, *option))
      continue;
    text += ' ';
    text += HasValue(*option) ? Pair(option->name, *option->value) : option->name;
  }
  return text;
}

std::vector<std::string> QueueOptionArgv(Queue* queue) {
  std::vector<std::string> arguments;
  Printer* printer = PrinterForQueue(queue);
  ForEachChangedOption(printer, PrinterPpd(printer),
                       [&](const PpdOption& option, const std::string& value) {
                         if (!IsPassword(option))
                           arguments.push_back(Pair(option.keyword.view(), value));
                       });
  PrintSystem* driver = CurrentPrintSystem();
  const bool cups = driver && driver->id() == kPrintSystemCups;
  for (QueueOption* option = FirstQueueOption(queue); option; option = NextQueueOption(option)) {
    if (option->name.starts_with("lumivex-") || QueueOptionUnchanged(printer, *option)) continue;
    if (!HasValue(*option)) {
      arguments.push_back(option->name);
      continue;
    }
    std::string value = *option->value;
    // LPD hands the options on comma-separated.
    if (!cups)
      for (char& c : value)
        if (c == ',') c = '_';
    arguments.push_back(Pair(option->name, value));
  }
  return arguments;
}

std::vector<std::string> PasswordOptionStrings(Queue* queue) {
  std::vector<std::string> secrets;
  Printer* printer = PrinterForQueue(queue);
  ForEachChangedOption(printer, PrinterPpd(printer),
                       [&](const PpdOption& option, const std::string& value) {
                         if (IsPassword(option))
                           secrets.push_back(Pair(option.keyword.view(), value));
                       });
  return secrets;
}

void EncodeJobOptions(ipp_t* request, Queue* queue) {
  if (!request || !queue) return;
  Printer* printer = PrinterForQueue(queue);
  PrintSystem* driver = CurrentPrintSystem();
  PpdFile* ppd = printer ? PrinterPpd(printer) : driver ? driver->GetQueuePPD(queue) : nullptr;

  cups_option_t* options = nullptr;
  int count = 0;
  for (QueueOption* option = FirstQueueOption(queue); option; option = NextQueueOption(option)) {
    // A valueless option is a bare word, which lp reads as "true".
    const char* value = HasValue(*option) ? option->value->c_str() : "true";
    const char* fallback = DefaultJobOption(option->name.c_str());
    if (!fallback || strcasecmp(fallback, value) != 0)
      count = cupsAddOption(option->name.c_str(), value, count, &options);
  }
  ForEachChangedOption(printer, ppd, [&](const PpdOption& option, const std::string& value) {
    count = cupsAddOption(option.keyword.c_str(), value.c_str(), count, &options);
  });
  cupsEncodeOptions(request, count, options);
  cupsFreeOptions(count, options);
}

}  // namespace lumivex
