#include "config/printer_attributes.h"

#include <libxml/tree.h>

#include "config/printer.h"
#include "config/xml_doc.h"

namespace lumivex {

std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name) {
  if (!printer || !printer->global_element || !name) return std::nullopt;
  return XmlProp(printer->global_element, name);
}

}  // namespace lumivex
