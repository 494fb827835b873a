// PLACEHOLDER: setting printer attributes is not built yet; it fails and says so.
#include "config/printer_attributes.h"

#include "runtime/not_available.h"

namespace lumivex {

int SetPrinterAttr(Printer*, const char*, const char*) {
  ReportNotAvailable("SetPrinterAttr");
  return 0;
}

}  // namespace lumivex
