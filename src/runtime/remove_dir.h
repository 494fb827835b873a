// Removal of a directory and the entries directly in it.
#pragma once

namespace lumivex {

// Unlinks every entry (one level, no recursion), then removes the directory.
// True when it is gone afterwards; a directory that does not exist counts as
// removed.
bool RemoveDir(const char* path);

}  // namespace lumivex
