// Resetting a printer's options to its PPD's defaults, pruning a user's
// options and clearing the choices of conflicting options.
#include <libxml/tree.h>
#include <strings.h>

#include "config/config_documents.h"
#include "config/core.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "config/xml_doc.h"
#include "ppd/conflicts.h"
#include "ppd/marking.h"
#include "ppd/marking_collection.h"
#include "ppd/open_close.h"
#include "ppd/text_compare.h"
#include "printsys/queue.h"

namespace lumivex {

namespace {

// The value and storage form of an option at its default; false when the
// option has no marked choice.
bool DefaultOf(const PpdOption& option, std::string& value, int& scramble) {
  scramble = 0;
  switch (option.ui) {
    case kPpdUiInteger:
    case kPpdUiReal:
      value = option.defchoice.str();
      return true;
    case kPpdUiText:
      value = option.defchoice.str();
      scramble = (option.minimum.integer & kPpdTextPassword) ? 1 : 0;
      return true;
    default:
      for (const PpdChoice& choice : option.choices) {
        if (choice.marked) {
          value = choice.choice.str();
          return true;
        }
      }
      return false;
  }
}

}  // namespace

int ResetPrinterOptions(Printer* printer, int user_mode, int store) {
  if (!printer) return 0;
  std::optional<std::string> path = PrinterPpdFilePath(printer);
  PpdFilePtr fresh = path ? PpdOpenFile(path->c_str()) : nullptr;
  if (!fresh) return 0;
  PpdMarkDefaults(fresh.get());
  PpdMarkOption(fresh.get(), "PageSize", DefaultIsLetter() ? "Letter" : "A4");

  for (PpdGroup& group : fresh->groups) {
    if (user_mode && EqualsIgnoreCase(group.name.view(), "InstallableOptions")) continue;
    for (PpdOption& option : group.options) {
      std::string value;
      int scramble = 0;
      if (!DefaultOf(option, value, scramble)) continue;
      if (user_mode)
        SetUserPrinterOption(printer, option.keyword.c_str(), value.c_str(), store, scramble);
      else
        SetPrinterOption(printer, option.keyword.c_str(), value.c_str(), store, 0, scramble);
    }
  }
  PpdClose(std::move(fresh));
  return 1;
}

void PruneUserOptions(Printer* printer) {
  if (!printer || !printer->user_element) return;
  PpdFile* ppd = PrinterPpd(printer);
  for (xmlNodePtr child = printer->user_element->children; child;) {
    xmlNodePtr next = child->next;
    if (child->type == XML_ELEMENT_NODE && strcasecmp(C(child->name), "option") == 0) {
      std::optional<std::string> name = XmlProp(child, "name");
      std::optional<std::string> value = XmlProp(child, "value");
      if (name && value) {
        std::optional<std::string> stored = GetPrinterOption(printer, name->c_str());
        if ((stored && *stored == *value) || PpdIsInstallable(ppd, name->c_str())) {
          xmlUnlinkNode(child);
          xmlFreeNode(child);
          SetUserConfigChanged(1);
        }
      }
    }
    child = next;
  }
}

int ClearOtherChoices(PpdFile* ppd, const char* keep, Queue* queue, int user) {
  if (!ppd) return 0;
  Printer* printer = PrinterForQueue(queue);
  int cleared = 0;
  for (PpdGroup& group : ppd->groups) {
    for (PpdOption& option : group.options) {
      if (!option.conflicted || (keep && EqualsIgnoreCase(option.keyword.view(), keep))) continue;
      for (PpdChoice& choice : option.choices) {
        if (!choice.marked) continue;
        PpdUnmarkChoice(*ppd, choice);
        ++cleared;
        if (printer) {
          if (user)
            RemoveUserPrinterOption(printer, option.keyword.c_str(), 1);
          else
            RemovePrinterOption(printer, option.keyword.c_str(), 1);
        } else if (queue) {
          RemoveQueueOption(queue, option.keyword.c_str());
        }
        if (option.ui != kPpdUiPickMany) break;
      }
    }
  }
  return cleared;
}

}  // namespace lumivex
