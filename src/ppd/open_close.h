// Opening a PPD file by path, descriptor or stream, and closing it.
#pragma once

#include <cups/file.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "ppd/records.h"

namespace lumivex {

using PpdFilePtr = std::unique_ptr<PpdFile>;

// Each returns none on failure, with the reason in PpdLastError.
PpdFilePtr PpdOpenFile(const char* path);
// As PpdOpenFile, but with `until` a parse not done by then stops and fails
// with kPpdFileOpenError: for a file from elsewhere, read within a time limit.
PpdFilePtr PpdOpenFileUntil(const char* path,
                            std::optional<std::chrono::steady_clock::time_point> until);
// Takes the descriptor: it is closed with the stream once parsed.
PpdFilePtr PpdOpenFd(int fd);
// Reads from a duplicate of the stream's descriptor; the caller's stream
// stays open and is still the caller's to close.
PpdFilePtr PpdOpenStream(FILE* fp);
// Parses an open library stream; the caller keeps and closes it.
PpdFilePtr PpdOpenStream(cups_file_t* fp);

// Releases the file and everything it holds; nothing for none.
void PpdClose(PpdFilePtr ppd);

}  // namespace lumivex
