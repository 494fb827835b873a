// PLACEHOLDER declarations of core routines that the job front end calls and
// that are not built yet; each goes once the real one exists.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;
struct PpdFile;
struct Queue;

// A copy of an attribute of the printer's global `printer` element.
std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name);
// The printer's PPD; none until PPD loading is built.
PpdFile* PrinterPpd(Printer* printer);

}  // namespace lumivex
