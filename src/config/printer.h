// Printer records: one configured printer joins its `printer` elements, its
// queue name, its PPD (loaded on first use) and the current driver's queue.
// All records stand in one process-wide list, newest first.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ppd/records.h"

namespace lumivex {

struct Queue;

constexpr std::uint8_t kPrinterPpdFailed = 0x1;  // loading failed; no retry
constexpr std::uint8_t kPrinterPpdWarned = 0x2;  // the failure to load was reported

struct Printer {
  xmlNodePtr global_element = nullptr;  // borrowed from the global document
  xmlNodePtr user_element = nullptr;    // borrowed from the per-user document, or none
  std::string queue_name;
  std::string ppd_path;
  std::int32_t tag = 0;
  std::unique_ptr<PpdFile> ppd;  // loaded on first use
  Queue* queue = nullptr;        // the driver's record, or none
  std::uint8_t flags = 0;
  std::unique_ptr<Printer> next;

  ~Printer();  // frees the rest of the list without recursion
};

// The list. AddPrinter puts a record at the head and counts it.
Printer* AddPrinter(std::unique_ptr<Printer> printer);
// Unlinks and frees one record; false when it is not in the list.
bool RemovePrinterRecord(Printer* printer);
void FreePrinters();
int PrinterCount();

Printer* FirstPrinter();
Printer* NextPrinter(Printer* printer);
Queue* PrinterQueue(Printer* printer);

// Lookups, first match from the head.
Printer* FindPrinter(const char* name);
Printer* PrinterForQueue(Queue* queue);
Printer* DefaultPrinter();

const char* PrinterName(const Printer* printer);
const char* PrinterPpdPath(const Printer* printer);
const char* PrinterLocation(Printer* printer);
int IsSystemDefault(Printer* printer);
int IsPreferredDefault(Printer* printer);

// Renames the print system's queue (the driver's RenameAlias), then the
// printer; 1 when both were renamed (or the name is the same), 0 with
// nothing changed for an invalid name or when the queue cannot be renamed.
int RenamePrinter(Printer* printer, const char* new_name);

// Answers from the printer's PPD, loaded on first use; borrowed texts.
const char* PrinterModel(Printer* printer);
const char* PrinterDescription(Printer* printer);
const char* PrinterLanguage(Printer* printer);
// Reads an already loaded PPD only.
const char* PrinterMIB(const Printer* printer);
const char* PrinterInfoURL(Printer* printer);
int PrinterPageWidth8(Printer* printer);
// The number that starts the marked Resolution (or JCLResolution, EFDevRes)
// choice; 0 without one.
int PrinterResolution(Printer* printer);
// The current PageSize, else "Letter" or "A4" by the paper default.
const char* DefaultPageSize(Printer* printer);
// The first printer whose PPD identification (or model) occurs in the text.
Printer* FindPrinterByModel(const char* text);

}  // namespace lumivex
