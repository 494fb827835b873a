// Lookups over a PPD's attributes and custom options.
#pragma once

#include "ppd/records.h"

namespace lumivex {

// The first attribute of that name (and spec when given); it becomes the
// current position for PpdFindNextAttr.
PpdAttribute* PpdFindAttr(PpdFile* ppd, const char* name, const char* spec);
// The next attribute of that name (and spec) after the current position.
PpdAttribute* PpdFindNextAttr(PpdFile* ppd, const char* name, const char* spec);

PpdCustomOption* PpdFindCustomOption(PpdFile* ppd, const char* keyword);
PpdCustomParam* PpdFindCustomParam(PpdCustomOption* option, const char* name);
PpdCustomParam* PpdFirstCustomParam(PpdCustomOption* option);
PpdCustomParam* PpdNextCustomParam(PpdCustomOption* option);

}  // namespace lumivex
