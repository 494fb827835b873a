// What the discovery readers must keep whatever bytes the kernel's files
// hold: the fuzzer and the replay of its seeds both check it.
#pragma once

#include <string>

namespace discovery_fuzz {

// Reads the bytes as an autoprobe file and as a USB device list; "" when
// every invariant holds, else what broke.
std::string Exercise(const std::string& data);

}  // namespace discovery_fuzz
