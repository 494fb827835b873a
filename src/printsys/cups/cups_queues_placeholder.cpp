// PLACEHOLDER: the CUPS queue and job model is not built yet, so there is
// nothing to free. The model's own files replace this one.
#include "printsys/cups/cups_driver.h"

namespace lumivex {

void CupsDriver::FreeQueues() {}

}  // namespace lumivex
