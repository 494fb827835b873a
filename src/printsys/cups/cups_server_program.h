// The CUPS programs (lp, lpoptions) that a call of the driver starts to talk
// to the server: they run within the call's deadline like its own requests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/process.h"

namespace lumivex {

// Runs the program and waits for it, within the deadline of the call
// running on this thread. Once the time is up it is not started; one still
// running then is killed with whatever it started (its process group) and
// reaped. Either way the call says so once, naming `host`, and a failure of
// the print system is noted. WaitForChild's result; -1 when not started or
// ended at the deadline. With errors, the program's standard error is kept
// there instead: its first kServerProgramErrorBytes, as one line with
// control bytes masked, what follows read and dropped so that the program
// never waits on it. With output, its standard output likewise, its first
// kServerProgramOutputBytes as they are.
constexpr size_t kServerProgramErrorBytes = 1024;
constexpr size_t kServerProgramOutputBytes = 1 << 20;
int CupsRunServerProgram(ExecOptions options, const std::vector<std::string>& argv,
                         const std::string& host, std::string* errors = nullptr,
                         std::string* output = nullptr);

}  // namespace lumivex
