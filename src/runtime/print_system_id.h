// The id of the selected print system (1 CUPS, 2 LPRng, 3 BSD LPR), 0 while
// none is. The print-system layer's selection writes it; layers below it
// that test the print system (the PPD engine's feature code) read it here
// instead of reaching up for the selected record.
#pragma once

namespace lumivex {

int CurrentPrintSystemId();
void SetCurrentPrintSystemId(int id);

}  // namespace lumivex
