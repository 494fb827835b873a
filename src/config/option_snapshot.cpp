#include "config/option_snapshot.h"

#include <optional>
#include <string>
#include <vector>

#include "config/option_strings.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "printsys/queue.h"
#include "runtime/real_text.h"

namespace lumivex {

namespace {

struct OptionSnapshot {
  std::string name;
  std::optional<std::string> value;
  bool from_ppd = false;
};

// In the order of saving; restored from the back.
std::vector<OptionSnapshot> g_snapshot;

std::optional<std::string> SavedValue(PpdFile* ppd, const PpdOption& option) {
  switch (option.ui) {
    case kPpdUiInteger:
      return std::to_string(option.value.integer);
    case kPpdUiReal:
      return FormatReal(option.value.real);
    case kPpdUiText:
      return std::nullopt;
    default:
      for (const PpdChoice& choice : option.choices) {
        if (!choice.marked) continue;
        if (option.keyword.view() == "PageSize" && choice.choice.view() == "Custom")
          return CustomPageSizeValue(ppd);
        return choice.choice.str();
      }
      return std::nullopt;
  }
}

}  // namespace

int SaveQueueOptions(Queue* queue) {
  g_snapshot.clear();
  Printer* printer = PrinterForQueue(queue);
  if (!printer) return 0;
  for (QueueOption* option = FirstQueueOption(queue); option; option = NextQueueOption(option))
    g_snapshot.push_back({option->name, option->value, false});
  PpdFile* ppd = PrinterPpd(printer);
  if (!ppd) return 1;
  for (PpdGroup& group : ppd->groups)
    for (PpdOption& option : group.options)
      if (std::optional<std::string> value = SavedValue(ppd, option))
        g_snapshot.push_back({option.keyword.str(), std::move(value), true});
  return 1;
}

int RestoreQueueOptions(Queue* queue, int store, int to_global) {
  if (g_snapshot.empty()) return 0;
  std::vector<OptionSnapshot> snapshot = std::move(g_snapshot);
  g_snapshot.clear();
  Printer* printer = PrinterForQueue(queue);
  for (auto entry = snapshot.rbegin(); entry != snapshot.rend(); ++entry) {
    const char* name = entry->name.c_str();
    const char* value = entry->value ? entry->value->c_str() : nullptr;
    if (!printer) {
      SetQueueOption(queue, name, value);
    } else if (to_global) {
      SetPrinterOption(printer, name, value, store, 0, 0);
    } else if (!entry->from_ppd && value && GetPrinterOption(printer, name) == entry->value) {
      RemoveUserPrinterOption(printer, name, store);
    } else {
      SetUserPrinterOption(printer, name, value, store, 0);
    }
  }
  return 1;
}

}  // namespace lumivex
