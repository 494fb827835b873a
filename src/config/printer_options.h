// Printer options: PPD options are marked in the printer's PPD, any other
// name becomes an option of the printer's queue; stored values live in the
// `option` children of the printer's elements (the global one holds the
// printer's defaults, the per-user one the user's own choices). An option is
// stored only while it differs from its reference value.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;
struct PpdFile;
struct Queue;

// The built-in job option default of that name (any letter case), or none.
const char* DefaultJobOption(const char* name);

// The queue option of the printer's queue; borrowed, none without queue.
const char* GetPrinterQueueOption(Printer* printer, const char* name);
// The option's stored value: the printer's `option` element, else the
// built-in default, else the PPD option's default (not for text options).
std::optional<std::string> GetPrinterOption(Printer* printer, const char* name);
// The option's current value in the PPD, else the queue's; borrowed.
const char* GetCurrentOptionValue(Printer* printer, const char* name);

// store: also write the configuration element; scramble: 1 scrambled, 0 plain,
// negative decided from the PPD (text options flagged Password).
// With store 0 the result is 0; otherwise the element operation's result.
int SetPrinterOption(Printer* printer, const char* name, const char* value, int store, int user_set,
                     int scramble);
// For the user's document; options of the InstallableOptions group are
// refused (non-zero result, nothing changed). With store 0 the result is the
// marking's (conflicts, 1 for a value option, kPpdMarkFailed) or 0 for a
// queue option. Storing needs the printer's user element: 0 without one.
int SetUserPrinterOption(Printer* printer, const char* name, const char* value, int store,
                         int scramble);
int RemovePrinterOption(Printer* printer, const char* name, int store);
int RemoveUserPrinterOption(Printer* printer, const char* name, int store);

// Sets every option to the PPD's default (PageSize to Letter or A4), storing
// or removing each in the global or, in user mode, the user's document.
int ResetPrinterOptions(Printer* printer, int user_mode, int store);
// Drops the user's plain options that equal the printer's stored values, and
// installable ones.
void PruneUserOptions(Printer* printer);
// PpdConflicts of the printer's PPD, 0 without one.
int PrinterConflicts(Printer* printer);
// Unmarks the choices of the conflicted options other than `keep` and
// removes them from the stored options; the number of choices unmarked.
int ClearOtherChoices(PpdFile* ppd, const char* keep, Queue* queue, int user);

}  // namespace lumivex
