// The current selection of a PPD: marking choices and values (with the
// couplings between related options), marking every default, and finding
// the marked choice of an option.
#pragma once

#include "ppd/records.h"

namespace lumivex {

// PpdMarkOption's result when nothing could be marked: no PPD, keyword or
// value, no such option, or no such choice. Nothing changes then.
constexpr int kPpdMarkFailed = -1;

// Marks a choice of a pick-one, pick-many or boolean option, "Custom.VALUE"
// or "{NAME=VALUE ...}" for a custom choice, or the value of an integer, real
// or text option. Result: 1 for a value option; the number of conflicts
// (PpdConflicts) for any other option; kPpdMarkFailed when nothing was marked.
int PpdMarkOption(PpdFile* ppd, const char* keyword, const char* value);
// Marks the default choice of every option of the top-level groups (not
// PageRegion). Choices marked before lose their marks.
void PpdMarkDefaults(PpdFile* ppd);
// The per-group step of PpdMarkDefaults, subgroups included.
void PpdMarkGroupDefaults(PpdFile* ppd, PpdGroup* group);

// The marked choice of an option, or none.
PpdChoice* PpdFindMarkedChoice(PpdFile* ppd, const char* keyword);
// Whether the option's marked choice has exactly that name (case-sensitive).
bool PpdIsMarked(PpdFile* ppd, const char* keyword, const char* choice);

}  // namespace lumivex
