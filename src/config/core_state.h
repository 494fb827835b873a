// Start-up state shared by the start-up and shut-down code.
#pragma once

namespace lumivex {

void SetProgramName(const char* name);
void SetWarnOnPpdFailure(int warn);
// The at-exit routine; registered by CoreInit only.
void CoreShutdown();

}  // namespace lumivex
