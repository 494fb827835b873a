// The PPD parser.
#pragma once

#include <cups/file.h>

#include <memory>

#include "ppd/records.h"

namespace lumivex {

// Parses the stream (which stays open) into a new file; none on failure, with
// the status and line in PpdLastError.
std::unique_ptr<PpdFile> PpdParse(cups_file_t* fp);

}  // namespace lumivex
