// Invariants that every successfully parsed PPD file must satisfy, shared by
// the corpus test and the fuzzer.
#pragma once

#include <string>

#include "ppd/records.h"

namespace corpus {

// Empty when the file is consistent, else a description of the first fault.
std::string CheckPpdInvariants(const lumivex::PpdFile& ppd);

}  // namespace corpus
