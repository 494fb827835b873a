// The round trip of the printer configuration documents that the fuzzer and
// the seed replay both run: load (start-up's binding), save, read back,
// reload. Needs the root sandbox (it writes /etc/tessarin.conf).
#pragma once

#include <string>
#include <string_view>

namespace config_round_trip {

// Input (harness/round_trip_input.h): switches (bit 0: prune unknown queues,
// bit 1: per-user mode, bit 2: the queue list is not known), the global
// document, then optionally the per-user document.

// Makes the install and home directories and quiets libxml2; once.
void Prepare();
// "" when everything loaded reads back and every record keeps its elements,
// else what went wrong.
std::string Check(std::string_view input);

}  // namespace config_round_trip
