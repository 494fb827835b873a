// A printer's PPD, loaded on first use together with its stored options.
#pragma once

namespace lumivex {

struct Printer;

// Loads the printer's PPD unless it is loaded or failed before.
void LoadPrinterPpd(Printer* printer);
// Marks the defaults of a loaded PPD again; nothing without one.
void MarkPrinterPpdDefaults(Printer* printer);

}  // namespace lumivex
