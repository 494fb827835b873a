// The reader of the user's lpoptions file, fed arbitrary bytes as the file.
#pragma once

#include <string>

namespace cups_lpoptions_fuzz {

// "" when every invariant held, else what broke.
std::string Exercise(const std::string& input);

}  // namespace cups_lpoptions_fuzz
