#include "backends/serial/serial_jobs.h"

#include <cups/file.h>

#include "backends/serial/serial_copy.h"
#include "jobs/open_job.h"
#include "runtime/handles.h"

namespace lumivex {

bool PrintJobsToPort(Printer* printer, int fd, size_t block_size, int argc, char* argv[]) {
  bool all_printed = true;
  while (CupsFile job{OpenJob(printer, 1, argc, argv, 1)}) {
    if (CopyJobToPort(job.get(), fd, block_size) != JobCopyResult::kDone) all_printed = false;
  }
  return all_printed;
}

}  // namespace lumivex
