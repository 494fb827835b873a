// Search of PATH for a program.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

// The real path of the first executable "<dir>/./<name>" along PATH ("~"
// at the start of an element stands for HOME); nullopt when none, or when
// PATH is unset.
std::optional<std::string> FindInPath(const char* name);

}  // namespace lumivex
