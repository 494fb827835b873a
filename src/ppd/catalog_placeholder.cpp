// Placeholder: the PPD catalogue is not built yet.
#include "ppd/catalog.h"

#include "runtime/messages.h"

namespace lumivex {

PpdCatalogEntry* PpdCatalogReadEntry(const char*, PpdCatalogEntry*) {
  Message("%s", Translate("Reading PPD file headers is not available yet."));
  return nullptr;
}

}  // namespace lumivex
