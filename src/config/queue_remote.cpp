#include "config/queue_remote.h"

#include "config/printer.h"
#include "config/printer_attributes.h"
#include "printsys/print_system.h"

namespace lumivex {

int QueueIsRemote(Queue* queue) {
  if (Printer* printer = PrinterForQueue(queue)) return RemoteHost(printer) ? 1 : 0;
  PrintSystem* driver = CurrentPrintSystem();
  return queue && driver ? driver->IsNetworkQueue(queue) : 0;
}

}  // namespace lumivex
