// The PPD parser.
#pragma once

#include <cups/file.h>

#include <chrono>
#include <memory>
#include <optional>

#include "ppd/records.h"

namespace lumivex {

// Parses the stream (which stays open) into a new file; none on failure, with
// the status and line in PpdLastError.
// With `until`, a parse not done by then fails (kPpdFileOpenError).
std::unique_ptr<PpdFile> PpdParse(
    cups_file_t* fp, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

}  // namespace lumivex
