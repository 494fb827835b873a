// Placeholder: creating printers is not built yet.
#include "config/printer_lifecycle.h"

#include "runtime/messages.h"

namespace lumivex {

Printer* CreatePrinter(const char*, const char*, const char*, const char*, const char*, const char*, int) {
  Message("%s", Translate("Creating printers is not available yet."));
  return nullptr;
}

}  // namespace lumivex
