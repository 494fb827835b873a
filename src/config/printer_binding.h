// Which `printer` element each printer record stands for, one rule for
// start-up and for a reload. A global element can make a record only with a
// `queue` and a `ppd`; a per-user one needs a `queue`. Elements and records
// are paired by queue name and rank, so that two elements of one queue stay
// two records, each with its own elements, through a save and a reload.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <string>

namespace lumivex {

struct Printer;
class PrintSystem;

// One record per `printer` element of the global document that can make one,
// newest first, bound to the driver's queue of its name; with
// prune_unknown_queues, the elements of queues the driver does not list are
// dropped instead.
void BuildPrinters(PrintSystem& driver, bool prune_unknown_queues);
// Binds each printer to its element of the per-user document (parsed here
// when not loaded yet), dropping the elements of printers the configuration
// does not have while the queue list can be trusted, and making the document
// or missing elements as needed.
void BindUserConfig();

enum class PrinterDocument { kGlobal, kUser };

// The queue name of a root child that can stand for a printer, else none.
std::optional<std::string> PrinterElementQueue(xmlNodePtr node, PrinterDocument document);

// For every root child named `printer`, in document order (the callback may
// unlink the element it is given): the record it stands for, or none, and
// whether any record has its queue name. The k-th element of a name goes with
// the k-th record of that name from the head of the list; global elements are
// counted from the end of the document (start-up puts the newest record
// first), per-user ones from its start (start-up adds missing ones in list
// order).
using PrinterElementFn = std::function<void(xmlNodePtr element, Printer* printer, bool named)>;
void PairPrinterElements(xmlNodePtr root, PrinterDocument document, const PrinterElementFn& fn);

// Whether the print system's word that a queue does not exist can be taken:
// it is not failing and could read its whole list of queues.
bool QueueAbsenceIsKnown();

}  // namespace lumivex
