#include "backends/serial/serial_jobs.h"

#include <cups/file.h>

#include <string>

#include "backends/serial/serial_copy.h"
#include "jobs/open_job.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"

namespace lumivex {

bool PrintJobsToPort(Printer* printer, int fd, size_t block_size, int argc, char* argv[]) {
  bool all_printed = true;
  int jobs = 0;
  std::string source;
  while (CupsFile job{OpenJob(printer, 1, argc, argv, 1, &source)}) {
    ++jobs;
    if (CopyJobToPort(job.get(), fd, block_size, source.c_str()) != JobCopyResult::kDone)
      all_printed = false;
  }
  // The CUPS driver hands out no job of its own: a run without a parent
  // filter printed nothing, and must not look as if it had.
  const PrintSystem* system = CurrentPrintSystem();
  if (jobs == 0 && system && system->id() == kPrintSystemCups) {
    Message("%s",
            Translate("No job to print: under CUPS the job comes only from a parent filter."));
    return false;
  }
  return all_printed;
}

}  // namespace lumivex
