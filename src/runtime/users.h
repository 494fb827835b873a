// Lookups in the user and group databases and of home directories.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumivex {

// Login name of the effective user; empty when it has no entry.
std::string GetUserName();
// Gecos field when not blank, else the login name; empty without an entry.
std::string GetUserFullName();

// Walk the whole database for an exact name; true when found.
bool GetUserId(const char* name, uid_t* uid);
bool GetGroupId(const char* name, gid_t* gid);

// With a name: that user's home directory, "/" when unknown. Without:
// HOME when writable, else LOGDIR when writable, else the effective user's
// home directory, else "/".
std::string GetHomeDir(const char* user = nullptr);

}  // namespace lumivex
