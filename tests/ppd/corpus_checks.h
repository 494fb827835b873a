// Invariants that every successfully parsed PPD file must satisfy, shared by
// the corpus test and the fuzzer.
#pragma once

#include <string>

#include "ppd/records.h"

namespace corpus {

// Empty when the file is consistent, else a description of the first fault.
std::string CheckPpdInvariants(const lumivex::PpdFile& ppd);

// Display texts converted from a file's own character set must be valid
// UTF-8. Checked only when no LanguageEncoding line names UTF-8 (or a name
// the parser takes for it), whose texts are kept as they are; texts that are
// stored unconverted (value options, "Custom" choices) are left out.
std::string CheckUtf8Texts(const lumivex::PpdFile& ppd);

}  // namespace corpus
