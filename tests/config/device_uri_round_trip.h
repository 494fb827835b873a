// The round trip of device URIs that the fuzzer and the seed replay both
// run: a URI parsed onto a fresh printer reads back from the saved document;
// the URI built from it parses to the same attributes and builds to itself;
// `device` holds no password. Documents stay in memory.
#pragma once

#include <string>
#include <string_view>

namespace device_uri_round_trip {

// "" when everything holds, else what went wrong.
std::string Check(std::string_view uri);

}  // namespace device_uri_round_trip
