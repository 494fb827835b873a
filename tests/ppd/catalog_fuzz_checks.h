// What the catalogue's header reader must do with any input, shared by the
// fuzzer and the replay of its inputs: read from text and from a file alike,
// with every text field a part of one line of the input.
#pragma once

#include <string>

namespace catalog_fuzz {

// Empty when the header reads consistently, else a description of the fault.
std::string Exercise(const std::string& input);

}  // namespace catalog_fuzz
