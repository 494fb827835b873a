// Queue administration on the CUPS server: the PPD copy that carries a
// printer's current defaults back to the server.
#pragma once

#include <cups/file.h>

#include <string>

#include "ppd/records.h"

namespace lumivex {

// One line of the file into `line`, without its line break (LF, CR or CR
// LF), whatever its length; false after the last line. A last line without a
// break is still a line.
bool CupsReadPpdLine(cups_file_t* file, std::string& line);

// The line to write for one PPD line: a "*Default" line names the marked
// choice of its option in ppd (PageRegion follows PageSize where PageRegion
// offers that choice; a custom size as "Custom.WxL" in points); every other
// line, and one whose option has no marked choice, stays as it is.
std::string CupsDefaultLine(const std::string& line, PpdFile* ppd_or_none);

// Copies `from` to `to` line by line with line feeds only, each line through
// CupsDefaultLine. False when a line could not be written.
bool CupsCopyPpdDefaults(cups_file_t* from, cups_file_t* to, PpdFile* ppd_or_none);

// Opens a PPD file for reading, only when it is a regular file (a FIFO
// would hold the open, a device would never end); -1 with errno otherwise.
int CupsOpenPpdFile(const char* path);

}  // namespace lumivex
