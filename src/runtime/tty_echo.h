// Terminal echo off and back on, e.g. around a password prompt.
#pragma once

namespace lumivex {

// Saves the terminal settings of fd and turns echo off.
void TtyEchoOff(int fd);
// Applies the settings last saved by TtyEchoOff; nothing when none were.
void TtyRestore(int fd);

}  // namespace lumivex
