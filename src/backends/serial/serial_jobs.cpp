#include "backends/serial/serial_jobs.h"

#include <cups/file.h>

#include "backends/serial/serial_copy.h"
#include "jobs/open_job.h"

namespace lumivex {

bool PrintJobsToPort(Printer* printer, int fd, size_t block_size, int argc, char* argv[]) {
  bool all_printed = true;
  while (cups_file_t* job = OpenJob(printer, 1, argc, argv, 1)) {
    if (CopyJobToPort(job, fd, block_size) != JobCopyResult::kDone) all_printed = false;
    if (job != cupsFileStdin()) cupsFileClose(job);
  }
  return all_printed;
}

}  // namespace lumivex
