// PLACEHOLDER: editing the printconf database is not built yet. Every edit
// fails and says so, so that nothing is taken as done.
#include "printsys/printconf/printconf.h"
#include "runtime/not_available.h"

namespace lumivex {

int PrintconfSetDefaultQueue(Queue*) {
  if (!PrintconfIsActive()) return 0;
  ReportNotAvailable("PrintconfSetDefaultQueue");
  return 0;
}

}  // namespace lumivex
