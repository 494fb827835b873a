#include "config/printer_attributes.h"

#include <libxml/tree.h>

#include "config/config_documents.h"
#include "config/printer.h"
#include "config/xml_doc.h"
#include "runtime/handles.h"
#include "runtime/settings.h"
#include "runtime/stored_text.h"
#include "runtime/text.h"

namespace lumivex {

std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name) {
  if (!printer || !printer->global_element || !name) return std::nullopt;
  return XmlProp(printer->global_element, name);
}

int SetPrinterAttr(Printer* printer, const char* name, const char* value) {
  // A name that is not an XML name would be saved as written, and the file
  // would no longer read.
  if (!printer || !printer->global_element || !name || xmlValidateName(X(name), 0) != 0) return 0;
  int changed = 0;
  if (!value || !IsNotBlank(value)) {
    changed = RemoveXmlProp(printer->global_element, name);
  } else if (SetStoredProp(printer->global_element, name, value)) {
    changed = 1;
  } else {
    ReportUnstorable(name);
  }
  if (changed && ConfigIsWritable()) SetGlobalConfigChanged(1);
  return changed;
}

}  // namespace lumivex
