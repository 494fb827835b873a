// What the MIME rule fuzz target and its seed replay check on a ".types"
// file: it loads without fault, every rule tree's links agree, every rule
// keeps within its limits, and typing data with the trees ends.
#pragma once

#include <string>

namespace mime_fuzz {

// Loads input as a ".types" file written in dir and types two samples with
// it; an empty result, or the fault found.
std::string Check(const std::string& input, const std::string& dir);

}  // namespace mime_fuzz
