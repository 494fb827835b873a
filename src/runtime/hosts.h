// The local host's name and tests for names that mean this machine.
#pragma once

#include <string>

namespace lumivex {

// The node name from uname; "localhost" when uname fails.
std::string GetHostName();

// "localhost", "127.0.0.1", the host name or its first label, in any case.
bool IsLocalHost(const char* name);

}  // namespace lumivex
