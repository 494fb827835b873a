// Stand-ins for core printer routines (see the header).
#include "jobs/core_placeholders.h"

#include <libxml/tree.h>

#include "config/printer.h"
#include "config/printer_ppd.h"

namespace lumivex {

std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name) {
  if (!printer || !printer->global_element || !name) return std::nullopt;
  xmlChar* value = xmlGetProp(printer->global_element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return copy;
}

PpdFile* PrinterPpd(Printer* printer) {
  if (!printer) return nullptr;
  LoadPrinterPpd(printer);
  return printer->ppd.get();
}

}  // namespace lumivex
