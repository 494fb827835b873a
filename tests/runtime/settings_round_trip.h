// The round trip of the settings files that the fuzzer and the seed replay
// both run: load, change, save, load again. Needs the root sandbox (it
// writes /etc/tessarin.conf).
#pragma once

#include <string>
#include <string_view>

namespace settings_round_trip {

// Input (harness/round_trip_input.h): switches (bit 0: a user file is
// there, bit 1: set a system setting, bit 2: set a user setting, bits 4 to 7:
// which value), the system file, then optionally the user file.

// Makes the home directory and quiets libxml2; once.
void Prepare();
// "" when no unparsable file was replaced and every value survived the save
// and the next load, else what went wrong.
std::string Check(std::string_view input);

}  // namespace settings_round_trip
