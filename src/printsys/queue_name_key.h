// The key under which drivers index queue names for lookups that ignore
// letter case.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// A coarse form of a name: two names equal without regard to case (in any
// locale) have the same key. ASCII letters fold to lower case; "i", "I" and
// every byte outside ASCII share one class, since some locales fold them
// into each other. Candidates under one key are compared exactly afterwards.
std::string QueueNameKey(std::string_view name);

}  // namespace lumivex
