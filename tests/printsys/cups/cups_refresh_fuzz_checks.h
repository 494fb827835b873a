// What the refresh fuzzer feeds and checks, shared with the suite's replay
// of its seeds: the input is IPP messages as a server would send them (each
// one read with the client library), merged in turn into one queue model as
// a printer answer, a class answer and a job answer.
#pragma once

#include <string>

namespace cups_refresh_fuzz {

// Merges the input's messages; returns the first broken invariant of the
// model (lists, keyed lookups, job owners, selection counts, job sizes not
// negative, no record for a name the answers did not hold, queue URIs that
// name their queue again), else "".
std::string Exercise(const std::string& input);

}  // namespace cups_refresh_fuzz
