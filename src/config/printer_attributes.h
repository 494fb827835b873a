// Attributes of a printer's configuration element.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;

// A copy of an attribute of the printer's global `printer` element; none
// without printer, element or attribute.
std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name);

// Sets (or with none removes) an attribute of the printer's element.
int SetPrinterAttr(Printer* printer, const char* name, const char* value);

}  // namespace lumivex
