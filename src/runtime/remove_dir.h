// Removal of a directory and the entries directly in it.
#pragma once

#include <sys/stat.h>

namespace lumivex {

// Whether name in the directory open as dir_fd is, without following a
// link, the file that st describes (same device and inode).
bool NameStillHolds(int dir_fd, const char* name, const struct stat& st);

// Unlinks every entry (one level, no recursion), then removes the directory.
// True when it is gone afterwards; a directory that does not exist counts as
// removed. A link in the path's last place is refused, never followed.
bool RemoveDir(const char* path);

// The same for the directory open as dir_fd, which is name in the directory
// open as parent_fd. Entries go through dir_fd, so a name swapped for a link
// meanwhile leads nowhere else; name itself is removed only while it still
// is that directory.
bool RemoveDirAt(int parent_fd, const char* name, int dir_fd);

}  // namespace lumivex
