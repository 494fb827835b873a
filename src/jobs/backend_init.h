// Start-up of an output program run by a spooler: the core library with the
// syslog handler, the printer the spooler means, and the job's title, user
// and options from the spooler's arguments.
#pragma once

namespace lumivex {

struct Printer;

// argv runs from argv[0] to the first nullptr; an "-i" entry may be replaced
// by BsdOptionsArgument(). nullptr after the failure was reported.
Printer* BackendInit(int argc, char* argv[]);

// The printer name the spooler gives: PRINTER, else the last "-P", else
// PRINTCAP_ENTRY up to its first newline, ":" or "|" (cut in place).
const char* SpoolerPrinterName(char* argv[]);

// Title, user and options from the arguments, as the print system with this
// id passes them; use_j lets "-j" hand over options.
void ApplyJobArguments(Printer* printer, char* argv[], int print_system, bool use_j);

}  // namespace lumivex
