// The round trip of option values that the fuzzer and the seed replay both
// run: a value quoted for an option text reads back whole through lp's
// parser (cupsParseOptions) and through our own; a real in
// stored form stays the same when it is read and written again.
#pragma once

#include <string>
#include <string_view>

namespace option_value_round_trip {

// "" when everything holds, else what went wrong.
std::string Check(std::string_view data);

}  // namespace option_value_round_trip
