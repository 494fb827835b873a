#include "config/option_strings.h"

#include <cups/cups.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "ppd/conflicts.h"
#include "ppd/lookups.h"
#include "ppd/numbers.h"
#include "ppd/page_sizes.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/real_text.h"
#include "runtime/stored_text.h"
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

// The stored values of a printer (GetPrinterOption) for one pass: its
// element's options are read once, so the cost stays linear in the options.
class StoredValues {
 public:
  explicit StoredValues(Printer* printer) : printer_(printer) {
    if (!printer) return;
    for (xmlNodePtr child = printer->global_element ? printer->global_element->children : nullptr;
         child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || strcasecmp(C(child->name), "option") != 0) continue;
      std::optional<std::string> name = XmlProp(child, "name");
      if (!name || elements_.contains(*name)) continue;  // the first one counts
      std::optional<std::string> encvalue = XmlProp(child, "encvalue");
      elements_.emplace(*name, encvalue ? UnscrambleValue(encvalue->c_str(), name->c_str())
                                        : XmlProp(child, "value"));
    }
  }

  std::optional<std::string> Get(const char* raw_name) const {
    StoredText stored_name(raw_name);  // looked up as it was stored
    const char* name = stored_name.get();
    if (!name) return std::nullopt;
    if (auto element = elements_.find(name); element != elements_.end()) return element->second;
    if (const char* fallback = DefaultJobOption(name)) return fallback;
    if (!printer_) return std::nullopt;
    PpdOption* option = PpdFindOption(PrinterPpd(printer_), name);
    if (option && option->ui != kPpdUiText) return option->defchoice.str();
    return std::nullopt;
  }

 private:
  Printer* printer_;
  std::unordered_map<std::string, std::optional<std::string>> elements_;
};

// The value a PPD option carries when it differs from its stored value S.
std::optional<std::string> ChangedValue(const StoredValues& values, PpdFile* ppd,
                                        const PpdOption& option) {
  std::optional<std::string> stored = values.Get(option.keyword.c_str());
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
  const StoredValues values(printer);
  for (PpdGroup& group : ppd->groups)
    for (PpdOption& option : group.options)
      if (std::optional<std::string> value = ChangedValue(values, ppd, option))
        visit(option, *value);
}

// Whether the PPD makes the name a password, whoever set it: a queue option
// of that name is one as much as the PPD option is.
bool NamesPassword(PpdFile* ppd, const std::string& name) {
  const PpdOption* option = PpdFindOption(ppd, name.c_str());
  return option && IsPassword(*option);
}

// The PPD that tells a queue's options apart: its printer's or, for a queue
// no printer uses, the one its print system holds.
PpdFile* QueuePpd(Queue* queue, Printer* printer) {
  if (printer) return PrinterPpd(printer);
  PrintSystem* driver = CurrentPrintSystem();
  return driver && queue ? driver->GetQueuePPD(queue) : nullptr;
}

// Whether a queue option equals its stored value (a valueless one never does).
bool QueueOptionUnchanged(const StoredValues& values, const QueueOption& option) {
  if (!option.value || !IsNotBlank(option.value->c_str())) return false;
  std::optional<std::string> stored = values.Get(option.name.c_str());
  return stored && strcasecmp(stored->c_str(), option.value->c_str()) == 0;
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
    text += OptionWordText(keyword, value);
  });
  const StoredValues values(printer);
  for (QueueOption* option = FirstQueueOption(PrinterQueue(printer)); option;
       option = NextQueueOption(option)) {
    if (StringInList(option->name.c_str(), exclude) || QueueOptionUnchanged(values, *option) ||
        NamesPassword(ppd, option->name))
      continue;
    text += ' ';
    text += OptionWordFor(option->name, option->value);
  }
  return text;
}

namespace {

// "keyword=value" for the changed PPD options of the queue's printer that
// are (or are not) passwords.
std::vector<std::string> PpdOptionPairs(Queue* queue, bool passwords) {
  std::vector<std::string> pairs;
  Printer* printer = PrinterForQueue(queue);
  ForEachChangedOption(printer, PrinterPpd(printer),
                       [&](const PpdOption& option, const std::string& value) {
                         if (IsPassword(option) == passwords)
                           pairs.push_back(OptionWordText(option.keyword.view(), value));
                       });
  return pairs;
}

// "name=value" for the queue options that differ and are (or are not)
// passwords; the PPD is looked up only when there is an option to tell.
void QueueOptionPairs(Queue* queue, bool passwords, std::vector<std::string>* pairs) {
  Printer* printer = PrinterForQueue(queue);
  const StoredValues values(printer);
  std::optional<PpdFile*> ppd;
  for (QueueOption* option = FirstQueueOption(queue); option; option = NextQueueOption(option)) {
    if (option->name.starts_with("lumivex-") || QueueOptionUnchanged(values, *option)) continue;
    if (!ppd) ppd = QueuePpd(queue, printer);
    if (NamesPassword(*ppd, option->name) == passwords)
      pairs->push_back(OptionWordFor(option->name, option->value));
  }
}

}  // namespace

std::vector<std::string> QueueOptionArgv(Queue* queue) {
  std::vector<std::string> arguments = PpdOptionPairs(queue, false);
  // Values go as they are: a path that cannot carry one refuses the job.
  QueueOptionPairs(queue, false, &arguments);
  return arguments;
}

std::vector<std::string> PasswordOptionStrings(Queue* queue) {
  std::vector<std::string> passwords = PpdOptionPairs(queue, true);
  QueueOptionPairs(queue, true, &passwords);
  return passwords;
}

void EncodeJobOptions(ipp_t* request, Queue* queue) {
  if (!request || !queue) return;
  Printer* printer = PrinterForQueue(queue);
  PpdFile* ppd = QueuePpd(queue, printer);

  cups_option_t* options = nullptr;
  int count = 0;
  for (QueueOption* option = FirstQueueOption(queue); option; option = NextQueueOption(option)) {
    // A valueless option is a bare word, which lp reads as "true"; an empty
    // or blank value goes as it is.
    const char* value = option->value ? option->value->c_str() : "true";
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
