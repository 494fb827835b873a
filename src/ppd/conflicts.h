// Questions about a PPD's selection: UI constraint conflicts, unset options,
// installable options and the changed bits of the value options.
#pragma once

#include "ppd/records.h"

namespace lumivex {

// Counts the constraints whose two sides are both marked and sets the
// conflicted flag of the options involved (cleared on all others first). A
// side without a named choice ignores the choices None, Off and False.
int PpdConflicts(PpdFile* ppd);

// Options of the top-level groups without a marked choice (PageRegion,
// JCLResolution, ManualFeed and pick-many options aside; value options count).
int PpdCountUnsetOptions(PpdFile* ppd);
// Whether every boolean and pick-one option (same exceptions) is marked.
bool PpdAllOptionsSet(PpdFile* ppd);
// PpdAllOptionsSet and no conflicts.
bool PpdSettingsValid(PpdFile* ppd);
// Whether the option lies in the group "InstallableOptions".
bool PpdIsInstallable(PpdFile* ppd, const char* keyword);
// Clears the changed bit of every option of the top-level groups.
void PpdClearChangedFlags(PpdFile* ppd);
// False when the current choice of an installable option forbids this choice.
bool PpdInstallableAllows(PpdFile* ppd, const char* keyword, const char* choice);

}  // namespace lumivex
