#include "config/printer_attributes.h"

#include <libxml/tree.h>

#include "config/printer.h"

namespace lumivex {

std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name) {
  if (!printer || !printer->global_element || !name) return std::nullopt;
  xmlChar* value = xmlGetProp(printer->global_element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return copy;
}

}  // namespace lumivex
