// Typing a job's data and converting it for the printer: the branch of
// OpenJob that output programs without the raw flag take.
#pragma once

#include <cups/file.h>

namespace lumivex {

struct Printer;

// Takes the job's stream (name: the job file's name, or empty) and returns
// the stream to print, or nullptr after a reported failure.
cups_file_t* TypeAndConvertJob(Printer* printer, cups_file_t* job, const char* name);

// Frees what typing kept between jobs; OpenJob calls it once no job is left.
void ReleaseJobTyping();

// Whether the last job came to nothing through a failure (reported), rather
// than because no job was left.
bool JobInputFailed();

}  // namespace lumivex
