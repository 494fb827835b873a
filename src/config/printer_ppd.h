// A printer's PPD, loaded on first use together with the printer's stored
// options, and the marking of its queue's IPP-style options.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;
struct PpdFile;
struct Queue;

// Loads the printer's PPD unless it is loaded or failed before, marks its
// defaults, then the options stored for the printer and for the user, then
// the queue's options. 1 when this call loaded it, else 0. A relative PPD
// path is taken under the install directory; while none is known the PPD is
// not counted as failed, so a later call can still load it. A failure is
// reported once; only a missing file (ENOENT) or one that is no PPD is never
// tried again.
int LoadPrinterPpd(Printer* printer);
// The printer's PPD, loaded on first use; none for none or when it fails.
PpdFile* PrinterPpd(Printer* printer);
// Marks the defaults of a loaded PPD again; nothing without one.
void MarkPrinterPpdDefaults(Printer* printer);
// The path the printer's PPD is read from; nullopt for a relative path while
// no install directory is known.
std::optional<std::string> PrinterPpdFilePath(const Printer* printer);

// The value already chosen for an option: the queue's option of that name,
// else the marked choice of a PPD option that the user set. Borrowed.
const char* PpdChosenOptionValue(const char* name, Queue* queue, Printer* printer);
// Marks the queue's media, sides, resolution, output-bin,
// multiple-document-handling, finishings and mirror options in the PPD of
// the queue's printer (or the driver's PPD of the queue). 1 when a marking
// gave a conflict or set a value option, else 0.
int PpdMarkQueueOptions(Queue* queue);

}  // namespace lumivex
