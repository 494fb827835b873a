// The CUPS record and the operations it leaves empty by design.
#include "printsys/cups/cups_driver.h"
#include "printsys/orientation_option.h"
#include "runtime/cups_globals.h"

namespace lumivex {

CupsDriver::CupsDriver() : PrintSystem(kPrintSystemCups, "CUPS", 0x1b7dbf, {25, 8, 0}) {}

// The client library must not call back into a driver that is gone.
CupsDriver::~CupsDriver() {
  if (GetCupsGlobals().password_data == this) SetCupsPasswordCallback(nullptr, nullptr);
}

// CUPS queues have no aliases.
int CupsDriver::CountAliases(Queue*) { return 0; }
const char* CupsDriver::GetAlias(Queue*, int) { return nullptr; }
int CupsDriver::AddAlias(Queue*, const char*, int) { return 0; }
int CupsDriver::RemoveAlias(Queue*, const char*) { return 0; }
int CupsDriver::RenameAlias(Queue*, const char*, const char*) { return 0; }

// Under CUPS a job's data comes only from a parent filter, never from the
// driver.
cups_file_t* CupsDriver::OpenJobInput(int, char*[], char*, int) { return nullptr; }

int CupsDriver::SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args,
                          int copies, int priority) {
  if (!submit_job_) return NotAvailable("SubmitJob", 0);
  return submit_job_(queue, file_path, extra_args, copies, priority);
}

// The server's queues have no filters of ours to repair.
int CupsDriver::RewriteFilters() { return 0; }

int CupsDriver::FilterQueueOption(Queue* queue, const char* name, const char*) {
  return TakeOrientationOption(queue, name);
}

// IPP priorities are 1 to 100 already: no conversion either way.
int CupsDriver::MapPriority(int value, int) { return value; }

namespace {
CupsDriver g_cups_driver;
}  // namespace

PrintSystem& CupsPrintSystem = g_cups_driver;

CupsDriver& TheCupsDriver() { return g_cups_driver; }

}  // namespace lumivex
