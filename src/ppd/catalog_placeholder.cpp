// PLACEHOLDER: the PPD catalogue is not built yet; reading an entry fails and says so.
#include "ppd/catalog.h"

#include "runtime/not_available.h"

namespace lumivex {

PpdCatalogEntry* PpdCatalogReadEntry(const char*, PpdCatalogEntry*) {
  ReportNotAvailable("PpdCatalogReadEntry");
  return nullptr;
}

}  // namespace lumivex
