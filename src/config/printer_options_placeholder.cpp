// PLACEHOLDER until printer options are built: without a loaded PPD every
// option goes to the printer's queue (what happens for a printer whose PPD
// cannot be loaded); storing into the documents is not available yet, so a
// request to store gives 0 and changes no document.
#include "config/printer.h"
#include "config/printer_options.h"
#include "printsys/queue.h"

namespace lumivex {

int SetPrinterOption(Printer* printer, const char* name, const char* value, int store, int,
                     int) {
  if (!printer || !name) return 0;
  SetQueueOption(printer->queue, name, value);
  (void)store;
  return 0;
}

int SetUserPrinterOption(Printer* printer, const char* name, const char* value, int store, int) {
  if (!printer || !name) return 0;
  SetQueueOption(printer->queue, name, value);
  (void)store;
  return 0;
}

}  // namespace lumivex
