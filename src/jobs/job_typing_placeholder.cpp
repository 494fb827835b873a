// PLACEHOLDER until job typing and the conversion filters are built: a job
// that would need them is refused with a message, never printed unconverted.
#include <cups/file.h>

#include "jobs/job_typing.h"
#include "runtime/handles.h"
#include "runtime/not_available.h"

namespace lumivex {

cups_file_t* TypeAndConvertJob(Printer*, cups_file_t* job, const char*) {
  ReportNotAvailable("TypeAndConvertJob");
  CupsFile refused(job);  // closed here, unless it is standard input
  return nullptr;
}

void ReleaseJobTyping() {}

}  // namespace lumivex
