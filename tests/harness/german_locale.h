// A locale whose decimal separator is a comma, built privately with localedef
// (only C, C.UTF-8 and POSIX exist on the machine).
#pragma once

#include <optional>
#include <string>

namespace harness {

// Builds de_DE.UTF-8 under a scratch LOCPATH and makes it the process locale.
// Returns why it could not, for GTEST_SKIP; nullopt on success.
std::optional<std::string> UseGermanLocale();
// Back to the C locale, LOCPATH unset.
void LeaveGermanLocale();

}  // namespace harness
