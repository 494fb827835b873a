// The I/O backend that carries a converted job to the printer over its
// connection (socket, SMB, IPP, serial line, LPD), chosen from the printer's
// `connection` attribute and started on a pipe.
#pragma once

#include <cups/file.h>
#include <sys/types.h>

namespace lumivex {

struct Printer;

// The stream to write the job into: the started program's input, or
// standard output when the printer needs no I/O backend. argv (ended by
// nullptr) is passed on with the program's path as entry 0. pid_out (when
// given) receives the program's pid, 0 when none was started. nullptr when
// the program cannot be started or executed (reported).
cups_file_t* OpenIOBackend(Printer* printer, char* const argv[], pid_t* pid_out);

}  // namespace lumivex
