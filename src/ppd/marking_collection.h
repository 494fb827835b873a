// The marked-choice collection of a PPD: the marked choices ordered by their
// option's keyword (byte for byte), one entry per option except for pick-many
// options. Used by option marking, the conflict check and the configuration
// code that clears conflicting choices.
#pragma once

#include <span>
#include <string_view>

#include "ppd/records.h"

namespace lumivex {

// The entries of one option keyword, possibly empty.
std::span<PpdChoice* const> PpdMarkedEntries(const PpdFile& ppd, std::string_view keyword);
// The (first) entry of the option, or none.
PpdChoice* PpdMarkedEntry(const PpdFile& ppd, const PpdOption& option);
// Adds the choice (once) without touching its flag.
void PpdAddMarkedEntry(PpdFile& ppd, PpdChoice& choice);
// Takes the choice out without touching its flag.
void PpdRemoveMarkedEntry(PpdFile& ppd, const PpdChoice& choice);
// Clears the choice's flag and takes it out.
void PpdUnmarkChoice(PpdFile& ppd, PpdChoice& choice);

}  // namespace lumivex
