// PLACEHOLDER: editing the printconf database is not built yet. Every edit
// fails and says so, so that nothing is taken as done.
#include "printsys/printconf/printconf.h"
#include "runtime/messages.h"

namespace lumivex {

int PrintconfSetDefaultQueue(Queue*) {
  if (!PrintconfIsActive()) return 0;
  Message("%s", Translate("Editing the printconf database is not supported yet."));
  return 0;
}

}  // namespace lumivex
