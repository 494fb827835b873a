#include "config/printer_options.h"

#include <libxml/tree.h>
#include <strings.h>

#include <cstdio>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_ppd.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "ppd/conflicts.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "printsys/queue.h"
#include "runtime/real_text.h"
#include "runtime/stored_text.h"

namespace lumivex {

namespace {

bool IsOptionNamed(xmlNodePtr node, const char* name, bool any_case_element) {
  if (node->type != XML_ELEMENT_NODE) return false;
  const char* element = C(node->name);
  if (any_case_element ? strcasecmp(element, "option") != 0 : !IsElement(node, "option"))
    return false;
  std::optional<std::string> stored = XmlProp(node, "name");
  return stored && *stored == name;
}

xmlNodePtr FindOptionChild(xmlNodePtr element, const char* name, bool any_case_element) {
  if (!element) return nullptr;
  for (xmlNodePtr child = element->children; child; child = child->next)
    if (IsOptionNamed(child, name, any_case_element)) return child;
  return nullptr;
}

// Text options flagged Password are stored scrambled.
int ScrambleFor(const PpdOption* option) {
  return option && option->ui == kPpdUiText && (option->minimum.integer & kPpdTextPassword) ? 1 : 0;
}

bool Same(const std::optional<std::string>& reference, const char* value) {
  return reference && value && *reference == value;
}

bool IsReal(const PpdOption* option) { return option && option->ui == kPpdUiReal; }

// Reals compare as numbers, so a value stored as "1,800000" under a
// decimal-comma locale still equals its default 1.800000.
bool SameValue(const PpdOption* option, const std::optional<std::string>& reference,
               const char* value) {
  if (IsReal(option) && reference && value)
    return NormalizeReal(*reference) == NormalizeReal(value);
  return Same(reference, value);
}

// A real option's value in the stored form ("." whatever the locale).
const char* RealInStoredForm(const PpdOption* option, const char* value, std::string& buffer) {
  if (!IsReal(option) || !value) return value;
  buffer = NormalizeReal(value);
  return buffer.c_str();
}

}  // namespace

const char* GetPrinterQueueOption(Printer* printer, const char* name) {
  return printer ? QueueOptionValue(printer->queue, name) : nullptr;
}

std::optional<std::string> GetPrinterOption(Printer* printer, const char* raw_name) {
  // Looked up by the name as it was stored, converted the same way.
  StoredText stored_name(raw_name);
  const char* name = stored_name.get();
  if (!name) return std::nullopt;
  auto table_value = [name]() -> std::optional<std::string> {
    const char* value = DefaultJobOption(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  if (!printer) return table_value();
  if (xmlNodePtr element = FindOptionChild(printer->global_element, name, true)) {
    if (std::optional<std::string> encvalue = XmlProp(element, "encvalue"))
      return UnscrambleValue(encvalue->c_str(), name);
    return XmlProp(element, "value");
  }
  if (std::optional<std::string> value = table_value()) return value;
  PpdOption* option = PpdFindOption(PrinterPpd(printer), name);
  if (option && option->ui != kPpdUiText) return option->defchoice.str();
  return std::nullopt;
}

const char* GetCurrentOptionValue(Printer* printer, const char* name) {
  if (!printer || !name) return nullptr;
  if (PpdOption* option = PpdFindOption(PrinterPpd(printer), name)) {
    char number[64];
    switch (option->ui) {
      case kPpdUiInteger:
        snprintf(number, sizeof number, "%d", option->value.integer);
        option->text_value = number;
        return option->text_value.c_str();
      case kPpdUiText:
        return option->text_value.c_str();
      case kPpdUiReal:
        option->text_value = FormatReal(option->value.real);
        return option->text_value.c_str();
      default:
        for (const PpdChoice& choice : option->choices)
          if (choice.marked) return choice.choice.c_str();
        break;
    }
  }
  return GetPrinterQueueOption(printer, name);
}

int SetPrinterOption(Printer* printer, const char* raw_name, const char* raw_value, int store,
                     int user_set, int scramble) {
  if (!printer || !raw_name) return 0;
  // Marked, compared and stored in the form the next start reads back.
  StoredText stored_name(raw_name), stored_value(raw_value);
  if (store && !AllStorable(stored_name.get(), {&stored_name, &stored_value})) return 0;
  const char* name = stored_name.get();
  PpdFile* ppd = PrinterPpd(printer);
  PpdOption* option = PpdFindOption(ppd, name);
  std::string real;
  const char* value = RealInStoredForm(option, stored_value.get(), real);
  std::optional<std::string> reference;
  if (option) {
    PpdMarkOption(ppd, name, value);
    reference = option->defchoice.str();
    if (user_set) option->state |= kPpdStateUserSet;
  } else {
    if (const char* fallback = DefaultJobOption(name)) reference = fallback;
    SetQueueOption(printer->queue, name, value);
  }
  if (!store) return 0;

  int result;
  if (SameValue(option, reference, value)) {
    result = RemoveOptionElement(printer->global_element, name);
  } else {
    if (scramble < 0) scramble = ScrambleFor(option);
    result = SetOptionElement(printer->global_element, name, value, scramble);
  }
  if (result == 1) SetGlobalConfigChanged(1);
  return result;
}

int SetUserPrinterOption(Printer* printer, const char* raw_name, const char* raw_value, int store,
                         int scramble) {
  if (!printer || !raw_name) return 0;
  StoredText stored_name(raw_name), stored_value(raw_value);
  if (store && printer->user_element &&
      !AllStorable(stored_name.get(), {&stored_name, &stored_value}))
    return 0;
  const char* name = stored_name.get();
  PpdFile* ppd = PrinterPpd(printer);
  if (PpdIsInstallable(ppd, name)) return 1;

  int result = 0;
  PpdOption* option = PpdFindOption(ppd, name);
  std::string real;
  const char* value = RealInStoredForm(option, stored_value.get(), real);
  if (option)
    result = PpdMarkOption(ppd, name, value);
  else
    SetQueueOption(printer->queue, name, value);
  if (!store) return result;
  if (!printer->user_element) return 0;

  if (scramble < 0) scramble = ScrambleFor(option);
  std::optional<std::string> stored;
  if (xmlNodePtr global = FindOptionChild(printer->global_element, name, false)) {
    std::optional<std::string> encvalue = scramble ? XmlProp(global, "encvalue") : std::nullopt;
    stored = encvalue ? UnscrambleValue(encvalue->c_str(), name) : XmlProp(global, "value");
  }
  result = SameValue(option, stored, value)
               ? RemoveOptionElement(printer->user_element, name)
               : SetOptionElement(printer->user_element, name, value, scramble);
  if (result == 1) SetUserConfigChanged(1);
  return result;
}

int RemovePrinterOption(Printer* printer, const char* name, int store) {
  if (!printer || !name) return 0;
  RemoveQueueOption(printer->queue, name);
  if (!store) return 1;
  int result = RemoveOptionElement(printer->global_element, name);
  if (result == 1) SetGlobalConfigChanged(1);
  return result;
}

int RemoveUserPrinterOption(Printer* printer, const char* name, int store) {
  if (!printer || !name) return 0;
  RemoveQueueOption(printer->queue, name);
  if (!store) return 1;
  int result = RemoveOptionElement(printer->user_element, name);
  if (result == 1) SetUserConfigChanged(1);
  return result;
}

int PrinterConflicts(Printer* printer) {
  if (!printer) return 0;
  PpdFile* ppd = PrinterPpd(printer);
  return ppd ? PpdConflicts(ppd) : 0;
}

}  // namespace lumivex
