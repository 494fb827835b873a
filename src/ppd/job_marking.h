// Job options in IPP style (media, sides, resolution, output-bin,
// multiple-document-handling, finishings, mirror) marked as PPD choices.
#pragma once

#include <cups/cups.h>

#include "ppd/records.h"

namespace lumivex {

// Marks every option of the array in order: the IPP-style names by their
// rules, any other name as a PPD option of that name. 1 when a marking gave a
// conflict or set a value option, else 0.
int PpdMarkOptions(PpdFile* ppd, int count, cups_option_t* options);
// Applies "*Option Choice" pairs, as the cupsIPPFinishings attributes carry
// them. 1 when a marking gave a conflict or set a value option, else 0.
int PpdMarkChoices(PpdFile* ppd, const char* text);

}  // namespace lumivex
