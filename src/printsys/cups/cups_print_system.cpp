// PLACEHOLDER: the CUPS driver is not built yet.
#include "printsys/cups/cups_print_system.h"

#include "runtime/messages.h"

namespace lumivex {

CupsDriver::CupsDriver() : PrintSystem(kPrintSystemCups, "CUPS", 0x1b7dbf, {25, 8, 0}) {}

int CupsDriver::Open(int) {
  Message("%s", Translate("The CUPS print system is not available."));
  return 0;
}

int CupsDriver::SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args,
                          int copies, int priority) {
  return submit_job_ ? submit_job_(queue, file_path, extra_args, copies, priority) : 0;
}

namespace {
CupsDriver g_cups_driver;
}  // namespace

PrintSystem& CupsPrintSystem = g_cups_driver;

}  // namespace lumivex
