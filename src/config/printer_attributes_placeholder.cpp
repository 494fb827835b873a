// Placeholder: printer attributes are not built yet.
#include "config/printer_attributes.h"

#include "runtime/messages.h"

namespace lumivex {

int SetPrinterAttr(Printer*, const char*, const char*) {
  Message("%s", Translate("Setting printer attributes is not available yet."));
  return 0;
}

}  // namespace lumivex
