// PLACEHOLDER: creating printers is not built yet; it fails and says so.
#include "config/printer_lifecycle.h"

#include "runtime/not_available.h"

namespace lumivex {

Printer* CreatePrinter(const char*, const char*, const char*, const char*, const char*, const char*,
                       int) {
  ReportNotAvailable("CreatePrinter");
  return nullptr;
}

}  // namespace lumivex
