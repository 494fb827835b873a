// Finding a running process by its command name through /proc.
#pragma once

#include <sys/types.h>

namespace lumivex {

// The id of the first process whose command name equals name exactly;
// 0 when there is none or /proc cannot be read.
pid_t FindProcess(const char* name);

}  // namespace lumivex
