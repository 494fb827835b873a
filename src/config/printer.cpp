#include "config/printer.h"

#include <cstring>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer_lifecycle.h"
#include "printsys/default_queue.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

std::unique_ptr<Printer> g_printers;
int g_printer_count = 0;

}  // namespace

Printer::~Printer() {
  while (next) next = std::move(next->next);
}

Printer* AddPrinter(std::unique_ptr<Printer> printer) {
  printer->next = std::move(g_printers);
  g_printers = std::move(printer);
  ++g_printer_count;
  return g_printers.get();
}

bool RemovePrinterRecord(Printer* printer) {
  for (std::unique_ptr<Printer>* link = &g_printers; *link; link = &(*link)->next) {
    if (link->get() == printer) {
      std::unique_ptr<Printer> gone = std::move(*link);
      *link = std::move(gone->next);
      --g_printer_count;
      return true;
    }
  }
  return false;
}

void FreePrinters() {
  g_printers.reset();
  g_printer_count = 0;
}

int PrinterCount() { return PrintSystemFailed() ? 0 : g_printer_count; }

Printer* FirstPrinter() { return g_printers.get(); }

Printer* NextPrinter(Printer* printer) { return printer ? printer->next.get() : nullptr; }

Queue* PrinterQueue(Printer* printer) { return printer ? printer->queue : nullptr; }

Printer* FindPrinter(const char* name) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!name || !driver) return nullptr;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer)) {
    if (printer->queue && driver->IsValidQueue(printer->queue) &&
        driver->CompareQueueName(printer->queue, name) == 0)
      return printer;
  }
  return nullptr;
}

Printer* PrinterForQueue(Queue* queue) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!queue || !driver) return nullptr;
  const char* name = driver->GetQueueName(queue);
  if (!name || !*name) return nullptr;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
    if (printer->queue_name == name) return printer;
  return nullptr;
}

Printer* DefaultPrinter() { return PrinterForQueue(ResolveDefaultQueue()); }

const char* PrinterName(const Printer* printer) {
  return printer ? printer->queue_name.c_str() : "<none>";
}

const char* PrinterPpdPath(const Printer* printer) {
  return printer ? printer->ppd_path.c_str() : nullptr;
}

const char* PrinterLocation(Printer* printer) {
  PrintSystem* driver = CurrentPrintSystem();
  // The driver's operation takes one of its own queues, never none.
  if (!printer || !printer->queue || !driver) return "";
  return driver->GetQueueLocation(printer->queue);
}

int IsSystemDefault(Printer* printer) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!printer || !printer->queue || !driver) return 0;
  Queue* system_default = driver->GetDefaultQueue();
  if (!system_default) return 0;
  const char* mine = driver->GetQueueName(printer->queue);
  const char* theirs = driver->GetQueueName(system_default);
  return mine && theirs && strcmp(mine, theirs) == 0 ? 1 : 0;
}

int IsPreferredDefault(Printer* printer) {
  const char* preferred = GetGlobalOption("lumivex-default-printer");
  if (!preferred || !printer || !printer->queue) return 0;
  return printer->queue_name == preferred ? 1 : 0;
}

int RenamePrinter(Printer* printer, const char* raw_name) {
  if (!printer || !raw_name) return 0;
  std::optional<std::string> name = NewQueueName(raw_name);
  if (!name) return 0;
  const char* new_name = name->c_str();
  if (printer->queue_name == new_name) return 1;
  // The print system's queue goes first: a printer renamed only in the
  // configuration would no longer find its queue.
  PrintSystem* driver = CurrentPrintSystem();
  if (!printer->queue || !driver ||
      !driver->RenameAlias(printer->queue, printer->queue_name.c_str(), new_name)) {
    Message(Translate("Unable to rename queue '%s' to '%s'."), printer->queue_name.c_str(),
            new_name);
    return 0;
  }
  xmlSetProp(printer->global_element, X("queue"), X(new_name));
  SetGlobalConfigChanged(1);
  if (printer->user_element) {
    xmlSetProp(printer->user_element, X("queue"), X(new_name));
    SetUserConfigChanged(1);
  }
  const char* preferred = GetGlobalOption("lumivex-default-printer");
  if (preferred && printer->queue_name == preferred)
    SetGlobalOption("lumivex-default-printer", new_name, 0);
  printer->queue_name = new_name;
  return 1;
}

}  // namespace lumivex
