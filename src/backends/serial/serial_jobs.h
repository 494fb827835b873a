// The serial program's job loop: every job OpenJob hands out goes to the
// port, raw.
#pragma once

#include <cstddef>

namespace lumivex {

struct Printer;

// Copies each job to the port and closes it (standard input stays open).
// A job that fails is reported and the next one is still sent; false when
// any job did not print fully, or when under CUPS there was no job at all.
bool PrintJobsToPort(Printer* printer, int fd, size_t block_size, int argc, char* argv[]);

}  // namespace lumivex
