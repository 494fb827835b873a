// PostScript feature code of the marked choices: collected per document
// section, ordered by OrderDependency and wrapped in "%%BeginFeature" blocks
// (the ExitServer and JCLSetup sections get the codes alone).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ppd/records.h"

namespace lumivex {

// The marked choices of the section's options (an option's order at least
// `min_order`), in OrderDependency order, equal orders in PPD order. Value
// options take part in the JCLSetup section only, with the choice that
// PpdMakeValueChoice builds; elsewhere PpdEmitEfiOptions writes them. Empty
// when nothing qualifies or ppd is none.
std::vector<PpdChoice*> PpdCollect(PpdFile* ppd, int section);
std::vector<PpdChoice*> PpdCollectAfterOrder(PpdFile* ppd, int section, float min_order);
// -1, 0 or 1 by the owning options' order values.
int PpdCompareChoiceOrder(const PpdChoice* a, const PpdChoice* b);

// Sends the marked page size as PageSize or as PageRegion, as the marked
// InputSlot, ManualFeed and RequiresPageRegion call for.
void PpdMarkPageSizeOrRegion(PpdFile* ppd);

// The section's feature code; none when ppd is none or nothing is collected.
std::optional<std::string> PpdEmitString(PpdFile* ppd, int section, float min_order);

// Write the section's feature code; for AnySetup the value options follow it
// (PpdEmitEfiOptions). 0 when written or when there was nothing to write, -1
// when ppd or the output is missing or a write failed.
int PpdEmit(PpdFile* ppd, FILE* stream, int section);
int PpdEmitAfterOrder(PpdFile* ppd, FILE* stream, int section, float min_order);
int PpdEmitFd(PpdFile* ppd, int fd, int section);

}  // namespace lumivex
