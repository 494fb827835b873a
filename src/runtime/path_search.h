// Search of PATH for a program.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

// The real path of the first executable "<dir>/./<name>" along PATH ("~"
// at the start of an element stands for HOME); nullopt when none, or when
// PATH is unset.
std::optional<std::string> FindInPath(const char* name);

// Whether the path is a regular file this process may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace lumivex
