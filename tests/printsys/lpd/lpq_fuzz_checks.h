// lpq and "lpc status" output of either flavour run through the parsers of
// the LPD drivers, with the invariants they must keep; shared by the
// libFuzzer target and the replay of its seeds.
#pragma once

#include <string>

namespace lpq_fuzz {

// The first byte picks the flavour (bit 0: BSD), whether a queue is given
// (bit 1: none, as for LPRng's "lpq -a") and what is parsed (bit 2: lpc
// status output, else lpq output); the rest is the tool's output. Returns a
// description of the first broken invariant, or "".
std::string Exercise(const std::string& input);

}  // namespace lpq_fuzz
