// The next job's data for an output program: standard input below a parent
// filter (or for an LPRng printer whose PPD wants no separate jobs), else
// what the print-system driver hands out.
#pragma once

#include <cups/file.h>

#include <string>

namespace lumivex {

struct Printer;

// nullptr when no job is left. The caller closes the stream unless it is
// cupsFileStdin(). With raw set the data comes back as the driver gave it.
// source, when given, receives where the data comes from for messages: the
// job file's name, or "standard input".
cups_file_t* OpenJob(Printer* printer, int raw, int argc, char* argv[], int stdin_mode,
                     std::string* source = nullptr);

// True once standard input has been handed out as a job.
bool StdinHandedOut();
// Forgets that it was: the state a new process starts with (for tests that
// run many jobs in one process).
void ResetStdinHandedOut();

}  // namespace lumivex
