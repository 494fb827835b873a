// The PPD copy that UpdateQueueDefaults uploads, fed arbitrary bytes as the
// printer's PPD file (the printer's own record is a small PPD with A4 and
// DuplexNoTumble marked).
#pragma once

#include <string>

namespace cups_ppd_copy_fuzz {

// "" when every invariant held, else what broke.
std::string Exercise(const std::string& input);

}  // namespace cups_ppd_copy_fuzz
