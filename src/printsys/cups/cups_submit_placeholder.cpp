// PLACEHOLDER: job submission under CUPS (IPP and lp) is not built yet.
#include "printsys/cups/cups_driver.h"
#include "runtime/not_available.h"

namespace lumivex {

int CupsDriver::SubmitJobIpp(Queue*, const char*, const char* const*, int, int) {
  lumivex::ReportNotAvailable("CUPS SubmitJob");
  return 0;
}

int CupsDriver::SubmitJobLp(Queue*, const char*, const char* const*, int, int) {
  lumivex::ReportNotAvailable("CUPS SubmitJob");
  return 0;
}

}  // namespace lumivex
