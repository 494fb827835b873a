// Spool directories of LPD queues: where they may be, made, moved and
// removed. Every path handled here lies below the spool root, so a queue
// name or a printcap value can never aim a removal elsewhere.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

// Whether a name may name a queue or an alias: a printcap name that is also
// one path element (no "/", not "." or "..", no blank or control character)
// and that no tool takes for an option (no leading "-").
bool LpdSafeName(const char* name);

// "<root>/<name>" for a name, a full path as it is.
std::string SpoolPath(const char* root, const char* name_or_path);

// Whether the path names something one level below the root (its last
// element a safe name), and whether it is a directory there (not a link).
bool IsSpoolPath(const char* root, const std::string& path);
bool IsSpoolDir(const char* root, const std::string& path);

}  // namespace lumivex
