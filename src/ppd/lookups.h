// Finding options, choices and groups of a PPD.
#pragma once

#include "ppd/records.h"

namespace lumivex {

// Without regard to case. Before parsing has ended, scans the top-level groups.
PpdOption* PpdFindOption(PpdFile* ppd, const char* keyword);
PpdChoice* PpdFindChoice(PpdOption* option, const char* choice);

// Walk of the options index (after parsing); none at the end.
PpdOption* PpdFirstOption(PpdFile* ppd);
PpdOption* PpdNextOption(PpdFile* ppd);

// The group or subgroup that holds the option / has that display text / name.
PpdGroup* PpdFindOptionGroup(PpdFile* ppd, const char* keyword);
PpdGroup* PpdFindGroupByText(PpdFile* ppd, const char* text);
PpdGroup* PpdFindGroup(PpdFile* ppd, const char* name);

}  // namespace lumivex
