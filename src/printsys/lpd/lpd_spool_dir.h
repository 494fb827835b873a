// Spool directories of LPD queues: where they may be, made, moved and
// removed. Every path handled here lies below the spool root, so a queue
// name or a printcap value can never aim a removal elsewhere.
//
// The spool root may be writable by lp (Debian ships it lp:lp 2775), and lp
// can swap any name in it for a link at any moment: spool directories are
// therefore reached through descriptors, never by checking a name and then
// using it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

// Whether a name may name a queue or an alias: a printcap name that is also
// one path element (no "/", not "." or "..", no blank or control character)
// and that no tool takes for an option (no leading "-").
bool LpdSafeName(const char* name);

// "<root>/<name>" for a name, a full path as it is.
std::string SpoolPath(const char* root, const char* name_or_path);

// Whether the path names something one level below the root (its last
// element a safe name).
bool IsSpoolPath(const char* root, const std::string& path);

// The path's last element; only meaningful for a path IsSpoolPath accepts.
std::string SpoolName(const std::string& path);

// The spool root as a directory, never through a link in its last place
// nor through one that another user could have placed on the way; empty
// with errno set when it cannot be opened.
Fd OpenSpoolRoot(const char* root);

// The directory name in the open spool root, never through a link; empty
// with errno set (ELOOP or ENOTDIR for anything but a real directory).
Fd OpenSpoolDir(int root_fd, const char* name);

// A spool directory made ready for a new queue.
struct PreparedSpoolDir {
  Fd root;
  Fd dir;                // empty when the spool root could not be opened
  bool created = false;  // made by this call
};

// Makes the queue's spool directory with mode when it is missing, and gives
// it to uid and gid when both are known, also when it was there already.
// nullopt (with a message) when name holds anything but a real directory.
std::optional<PreparedSpoolDir> PrepareSpoolDir(const char* root, const char* name, mode_t mode,
                                                std::optional<uid_t> uid, std::optional<gid_t> gid);

// Removes what PrepareSpoolDir made, while name still is that directory.
void UndoSpoolDir(const PreparedSpoolDir& made, const char* name);

// Removes the spool directory at path below the root and its entries; with
// only_volatile, only when it holds a file "VOLATILE". Nothing happens to a
// path outside the root or to a link.
void RemoveSpoolDir(const char* root, const std::string& path, bool only_volatile);

// Moves the spool directory old to new (each a name under the root or a
// full path below it). 1 when new is a directory afterwards (moved, or a
// real directory there already), else 0; a new name holding anything but a
// real directory is refused with a message.
int MoveSpoolDir(const char* root, const char* old_name, const char* new_name);

}  // namespace lumivex
