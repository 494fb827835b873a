// Attributes of a printer's configuration element.
#pragma once

namespace lumivex {

struct Printer;

// Sets (or with none removes) an attribute of the printer's element.
int SetPrinterAttr(Printer* printer, const char* name, const char* value);

}  // namespace lumivex
