// Ghostscript as a converter whose output is read back through a pipe.
#pragma once

#include <cups/file.h>
#include <sys/types.h>

namespace lumivex {

struct Printer;

// Starts Ghostscript (the global option "ghostscript", else "gs") for the
// device on the input path, else on the input stream, else on standard
// input, and returns a stream on its output; none on failure. With a printer
// its resolution and, when its PPD has a marked size, the page size in
// points are passed. The input stream stays the caller's: Ghostscript reads
// a duplicate of its descriptor. The caller reads the output, closes the
// stream and collects the child (WaitForChild).
cups_file_t* RunGhostscript(Printer* printer, const char* device, const char* input_path,
                            cups_file_t* input, pid_t* pid_out);

}  // namespace lumivex
