// What the CUPS driver reads from stored settings, the environment and
// cups-config, fed arbitrary bytes: the input's first byte picks a setting
// key, the rest (up to a NUL) is the value, which is also read as a locale
// name and as a cups-config version line.
#pragma once

#include <string>

namespace cups_settings_fuzz {

// "" when every invariant held, else what broke.
std::string Exercise(const std::string& input);

}  // namespace cups_settings_fuzz
