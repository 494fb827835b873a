// The usage texts of the suite's configuration tool and of its lp/lpr
// replacement, translated through the message catalogue.
#pragma once

#include <string>

namespace lumivex {

// The configuration tool's usage with the program name put in; at most 4095
// characters.
std::string ConfigToolUsage(const char* program);

// The lp/lpr replacement's usage: only the options common to both styles
// when brief is set, else also the SysV and LPR style sections; at most 2047
// characters.
std::string PrintCommandUsage(const char* program, int brief);

}  // namespace lumivex
