// A stack of up to ten working directories.
#pragma once

namespace lumivex {

// Saves the working directory and changes to path; nothing for nullptr.
void PushDir(const char* path);
// Changes back to the directory saved last.
void PopDir();

}  // namespace lumivex
