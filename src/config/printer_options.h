// Printer options: PPD options are marked in the printer's PPD, any other
// name becomes an option of the printer's queue; stored values live in the
// `option` children of the printer's elements.
#pragma once

namespace lumivex {

struct Printer;

// store: also write the configuration element; scramble: 1 scrambled, 0 plain,
// negative decided from the PPD.
int SetPrinterOption(Printer* printer, const char* name, const char* value, int store,
                     int user_set, int scramble);
int SetUserPrinterOption(Printer* printer, const char* name, const char* value, int store,
                         int scramble);

}  // namespace lumivex
