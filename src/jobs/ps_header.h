// The header comments of a PostScript file: its title, whether it is
// Encapsulated PostScript, and a page size of the printer's PPD that holds
// its bounding box.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct Printer;

// The text of the first "%%Title:" comment of the header, or none.
std::optional<std::string> GetPSTitle(const char* path);

// 1 when the first line names EPSF, else 0 (also for a file that cannot be
// read or is not PostScript). With a printer, the printer's PageSize becomes
// the size that the header names, or else the best size of its PPD for a
// bounding box that the current size does not hold.
int ScanPSHeader(Printer* printer, const char* path);

}  // namespace lumivex
