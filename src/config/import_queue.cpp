// Importing a printer from a `printer` element of an exported configuration.
#include <libxml/tree.h>
#include <strings.h>

#include <optional>
#include <string>

#include "config/config_documents.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/printer_lifecycle.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "ppd/catalog.h"
#include "ppd/marking.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool IsBlank(const std::optional<std::string>& text) { return !text || !IsNotBlank(text->c_str()); }

// A missing attribute is false (IsTrue counts an empty text as true).
bool AttributeIsTrue(xmlNodePtr element, const char* name) {
  auto value = XmlProp(element, name);
  return value && IsTrue(value->c_str());
}

bool NamedIgnoringCase(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && strcasecmp(C(node->name), name) == 0;
}

void ImportOptions(Printer* printer, xmlNodePtr element) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!NamedIgnoringCase(child, "option")) continue;
    auto name = XmlProp(child, "name");
    if (!name) continue;
    if (auto scrambled = XmlProp(child, "encvalue")) {
      auto value = UnscrambleValue(scrambled->c_str(), name->c_str());
      SetPrinterOption(printer, name->c_str(), value ? value->c_str() : "", 1, 0, 1);
    } else if (auto value = XmlProp(child, "value")) {
      SetPrinterOption(printer, name->c_str(), value->c_str(), 1, 0, 0);
    }
  }
}

}  // namespace

Printer* ImportQueue(xmlNodePtr element) {
  if (!element || element->type != XML_ELEMENT_NODE || !xmlStrEqual(element->name, X("printer")))
    return nullptr;

  auto device = ImportedDeviceURI(element);  // `device` keeps no password
  auto ppd = XmlProp(element, "ppd");
  auto queue = XmlProp(element, "queue");
  if (IsBlank(device) || IsBlank(ppd) || IsBlank(queue)) {
    Message("%s", Translate("Unable to import queue, invalid format."));
    return nullptr;
  }

  std::string ppd_path = *ppd;
  if (ppd_path[0] != '/') {
    // Without an install directory the path stays relative rather than
    // being joined to nothing.
    if (auto installed = InstallPath(ppd_path)) ppd_path = *installed;
  }

  PpdCatalogEntry* entry = PpdCatalogReadEntry(ppd_path.c_str(), nullptr);
  if (!entry) {
    Message(Translate("Unable to parse PPD file '%s' for queue '%s'."), ppd_path.c_str(),
            queue->c_str());
    return nullptr;
  }

  Printer* printer = CreatePrinter(queue->c_str(), "", device->c_str(), "", ppd_path.c_str(),
                                   entry->language.c_str(), AttributeIsTrue(element, "raw"));
  if (!printer) {
    Message(Translate("Failed to create queue '%s'."), queue->c_str());
    return nullptr;
  }

  for (const char* flag : {"use-qvx", "periodic-monitor", "planetpress"}) {
    SetPrinterAttr(printer, flag, AttributeIsTrue(element, flag) ? "true" : "false");
  }

  PpdFile* printer_ppd = PrinterPpd(printer);
  if (!printer_ppd) {
    Message(Translate("Warning: Unable to load PPD file for printer '%s'."), queue->c_str());
    return nullptr;
  }
  PpdMarkDefaults(printer_ppd);
  ImportOptions(printer, element);
  return printer;
}

}  // namespace lumivex
