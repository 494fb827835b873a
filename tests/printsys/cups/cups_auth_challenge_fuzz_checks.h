// A WWW-Authenticate field run through the challenge reader, with the
// invariants it must keep; shared by the libFuzzer target and the replay of
// its seeds.
#pragma once

#include <string>

namespace challenge_fuzz {

// The input is read as a whole field and also used as a quoted realm value,
// which must read back unchanged and offer no scheme. Returns a description of the first broken
// invariant, or "".
std::string Exercise(const std::string& input);

}  // namespace challenge_fuzz
