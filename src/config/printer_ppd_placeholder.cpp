// PLACEHOLDER until the printer lifecycle is built: PPDs are not loaded yet,
// so every printer stays without one.
#include "config/printer.h"
#include "config/printer_ppd.h"

namespace lumivex {

void LoadPrinterPpd(Printer*) {}

void MarkPrinterPpdDefaults(Printer*) {}

}  // namespace lumivex
