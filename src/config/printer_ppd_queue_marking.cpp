// The IPP-style options of a queue marked into its printer's PPD.
#include "config/printer.h"
#include "config/printer_ppd.h"
#include "ppd/job_marking_rules.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"

namespace lumivex {

namespace {

PpdFile* QueuePpd(Queue* queue, Printer* printer) {
  if (printer) return PrinterPpd(printer);
  PrintSystem* driver = CurrentPrintSystem();
  return driver && queue ? driver->GetQueuePPD(queue) : nullptr;
}

}  // namespace

const char* PpdChosenOptionValue(const char* name, Queue* queue, Printer* printer) {
  if (!name) return nullptr;
  if (const char* value = QueueOptionValue(queue, name)) return value;
  PpdFile* ppd = QueuePpd(queue, printer);
  PpdOption* option = PpdFindOption(ppd, name);
  if (!option || !(option->state & kPpdStateUserSet)) return nullptr;
  PpdChoice* marked = PpdFindMarkedChoice(ppd, name);
  return marked ? marked->choice.c_str() : nullptr;
}

int PpdMarkQueueOptions(Queue* queue) {
  if (!queue) return 0;
  Printer* printer = PrinterForQueue(queue);
  PpdFile* ppd = QueuePpd(queue, printer);
  if (!ppd) return 0;
  ChosenValue chosen = [queue, printer](const char* name) {
    return PpdChosenOptionValue(name, queue, printer);
  };

  bool result = false;
  if (const char* media = QueueOptionValue(queue, "media"))
    result |= MarkMediaRule(ppd, media, chosen);
  if (const char* sides = QueueOptionValue(queue, "sides"))
    result |= MarkSidesRule(ppd, sides, chosen);
  const char* resolution = QueueOptionValue(queue, "resolution");
  if (!resolution) resolution = QueueOptionValue(queue, "printer-resolution");
  if (resolution) result |= MarkResolutionRule(ppd, resolution);
  if (const char* bin = QueueOptionValue(queue, "output-bin"))
    result |= MarkOutputBinRule(ppd, bin, chosen);
  if (const char* handling = QueueOptionValue(queue, "multiple-document-handling"))
    result |= MarkDocumentHandlingRule(ppd, handling, chosen);
  if (const char* finishings = QueueOptionValue(queue, "finishings"))
    result |= MarkFinishingsRule(ppd, finishings, true);
  if (const char* mirror = QueueOptionValue(queue, "mirror")) result |= MarkMirrorRule(ppd, mirror);
  return result ? 1 : 0;
}

}  // namespace lumivex
