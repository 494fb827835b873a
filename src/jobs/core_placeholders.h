// Two printer routines of the core that the serial program needs and the
// core does not provide yet; they are complete, and move to the core's
// printer files (and out of here) once their owner adds them there.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;
struct PpdFile;

// A copy of an attribute of the printer's global `printer` element; none
// without printer, element or attribute.
std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name);
// The printer's PPD, loaded on first use; none for none or when it fails.
PpdFile* PrinterPpd(Printer* printer);

}  // namespace lumivex
