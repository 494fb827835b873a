// Creating, copying, re-attaching, forgetting and deleting printers together
// with their print-system queues, and two small per-printer values.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumivex {

struct Printer;
struct Queue;

// Makes the queue in the print system, then the `printer` element and the
// record (its PPD loaded, defaults marked). None, with nothing changed, for
// an invalid queue name or device URI, a PPD that does not open, or a
// driver that refuses the queue.
Printer* CreatePrinter(const char* queue_name, const char* description, const char* device_uri,
                       const char* location, const char* ppd_path, const char* language, int raw);

// A new printer with the source's connection, PPD, flags and options under
// a new queue name. None when the source's PPD does not load or its URI
// cannot be built (nothing changed), or when the driver refuses the queue.
Printer* CopyPrinter(Printer* source, const char* new_queue_name);

// Removes the `printer` elements whose PPD file does not exist (or that name
// a queue the print system does not have), with their queues and records.
// `remover` may remove a queue itself (non-zero); otherwise the driver's
// DeleteQueue does. The number of elements removed.
int RemoveOrphanQueues(const std::function<int(Queue*)>& remover);

// Binds records without a queue to the driver's queue of their name; the
// number that got one.
int AttachQueues();

// Frees the record of a queue that left the print system; the documents
// keep its element. 1 when a record was freed.
int ForgetPrinter(Queue* queue);

// Deletes the printer's queue, element and record; the driver's DeleteQueue
// result, 0 (nothing changed) when there is nothing to delete or it fails.
int DeletePrinter(Printer* printer);

void SetPrinterTag(Printer* printer, int tag);
int GetPrinterTag(Printer* printer);
// Whether the printer's `raw` attribute is true.
int PrinterIsRaw(Printer* printer);

// What a queue name may be: not empty, not "." or "..", and without control
// characters (a newline), ":", "|" or "/" (printcap fields and spool paths
// could not hold them). Says why through the message handler when it is not.
bool CheckQueueName(const char* name);
// A caller's queue name in stored form (UTF-8) when it can be stored and is
// valid; none (reported) otherwise.
std::optional<std::string> NewQueueName(const char* raw_name);
// A device URI: "kind:/..." without control characters; says so when not.
bool CheckDeviceUri(const char* uri);

}  // namespace lumivex
