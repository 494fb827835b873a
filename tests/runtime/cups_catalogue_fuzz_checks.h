// A catalogue file's text run through the client library's catalogue
// reader, with the invariants it must keep; shared by the libFuzzer target
// and the replay of its seeds.
#pragma once

#include <string>

namespace cups_catalogue_fuzz {

// Returns a description of the first broken invariant, or "".
std::string Exercise(const std::string& input);

}  // namespace cups_catalogue_fuzz
