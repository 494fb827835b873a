// The pieces of the feature code that emit.cpp puts together.
#pragma once

#include <string>

#include "ppd/records.h"

namespace lumivex {

// The header of a Custom choice's block after "%%BeginFeature: " (the
// "*CustomPageSize True" or "*Custom<keyword> True" line and the parameter
// lines); false when the choice is no custom one.
bool PpdCustomBlockHeader(PpdFile* ppd, const PpdChoice& choice, std::string& out);
// A Custom choice's JCL code with "<hex>" sequences decoded and "\N" filled
// with the value of the parameter whose order is N; false when the choice is
// no custom one.
bool PpdCustomJclCode(PpdFile* ppd, const PpdChoice& choice, std::string& out);

}  // namespace lumivex
