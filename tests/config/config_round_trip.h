// The round trip of the printer configuration documents that the fuzzer and
// the seed replay both run: load (start-up's binding), save, read back,
// reload. Needs the root sandbox (it writes /etc/tessarin.conf).
#pragma once

#include <string>
#include <string_view>

namespace config_round_trip {

// Input: one byte of switches (bit 0: prune unknown queues, bit 1: per-user
// mode, bit 2: the queue list is not known), the global document, then
// optionally kUserSeparator and the per-user document.
inline constexpr std::string_view kUserSeparator = "\n====\n";

// Makes the install and home directories and quiets libxml2; once.
void Prepare();
// "" when everything loaded reads back and every record keeps its elements,
// else what went wrong.
std::string Check(std::string_view input);

}  // namespace config_round_trip
