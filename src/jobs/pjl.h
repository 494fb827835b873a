// The JCL header and trailer that wrap a job's data for a printer whose PPD
// defines job control language.
#pragma once

#include <cups/file.h>

namespace lumivex {

struct Printer;

// Writes the JCL header of the printer's PPD to the job stream's descriptor
// (before the caller puts data into the stream itself). 0 when written or
// when there is nothing to write, -1 when it could not be written.
int PJLHeader(Printer* printer, cups_file_t* fp, int job_id, const char* user, const char* title);
// Writes the PPD's JCL end text unchanged, or with `end_of_job` the PostScript
// end-of-job byte for a PPD without one and without cupsFilter lines.
// Negative when a write fails.
int PJLFooter(Printer* printer, cups_file_t* fp, int end_of_job);

}  // namespace lumivex
