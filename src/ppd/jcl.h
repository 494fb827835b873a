// The JCL header and trailer of a job, from the PPD's JCLBegin,
// JCLToPSInterpreter and JCLEnd texts; a PJL printer's header carries one
// "@PJL JOB" line naming the job and shows it on the display.
#pragma once

#include <cstdio>

#include "ppd/records.h"

namespace lumivex {

// Writes the header (nothing without a PPD, a JCL begin or a JCL-to-PostScript
// text); 0 always. The user and title are written without double quotes or
// control characters; title bytes above 0x7F become "?" unless the PPD's
// cupsPJLCharset is UTF-8.
int PpdEmitJCL(PpdFile* ppd, FILE* stream, int job_id, const char* user, const char* title);
// Writes the trailer, or the PostScript end-of-job byte for a PPD without JCL
// end text and without cupsFilter lines; 0 always.
int PpdEmitJCLEnd(PpdFile* ppd, FILE* stream);

}  // namespace lumivex
