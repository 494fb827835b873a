// Queue administration on the CUPS server: the PPD copy that carries a
// printer's current defaults back to the server.
#pragma once

#include <cups/file.h>

#include <string>

#include "ppd/records.h"
#include "runtime/handles.h"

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

// A PPD file opened for sending to the server (CupsOpenWholePpd).
struct WholePpd {
  Fd fd;                 // at its start; empty when the file was refused
  long long length = 0;  // what reading it gives (unpacked for gzip)
  bool cut = false;      // it opened, but is damaged or cut short: reported
};

// Opens the PPD file at path (CupsOpenPpdFile) only when it reads to its
// verified end (CupsWholePpdLength). A file that opens but does not is
// reported as not uploaded: a part of a PPD must never become a queue's.
// When the file cannot be opened, errno tells why.
WholePpd CupsOpenWholePpd(const char* path);

// The report of a PPD that did not read whole, so that none of it went up.
void CupsReportCutPpd(const char* path);

}  // namespace lumivex
