#include "runtime/users.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/text.h"

namespace lumivex {

namespace {

bool WritableDir(const char* path) { return path && *path && access(path, W_OK) == 0; }

}  // namespace

std::string GetUserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_name ? entry->pw_name : "";
}

std::string GetUserFullName() {
  const passwd* entry = getpwuid(geteuid());
  if (!entry) return "";
  if (IsNotBlank(entry->pw_gecos)) return entry->pw_gecos;
  return entry->pw_name ? entry->pw_name : "";
}

bool GetUserId(const char* name, uid_t* uid) {
  if (!name) return false;
  bool found = false;
  setpwent();
  while (const passwd* entry = getpwent()) {
    if (entry->pw_name && strcmp(entry->pw_name, name) == 0) {
      if (uid) *uid = entry->pw_uid;
      found = true;
      break;
    }
  }
  endpwent();
  return found;
}

bool GetGroupId(const char* name, gid_t* gid) {
  if (!name) return false;
  bool found = false;
  setgrent();
  while (const group* entry = getgrent()) {
    if (entry->gr_name && strcmp(entry->gr_name, name) == 0) {
      if (gid) *gid = entry->gr_gid;
      found = true;
      break;
    }
  }
  endgrent();
  return found;
}

std::string GetHomeDir(const char* user) {
  if (user) {
    uid_t uid = 0;
    if (!GetUserId(user, &uid)) return "/";
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_dir ? entry->pw_dir : "/";
  }
  if (const char* home = getenv("HOME"); WritableDir(home)) return home;
  if (const char* logdir = getenv("LOGDIR"); WritableDir(logdir)) return logdir;
  const passwd* entry = getpwuid(geteuid());
  if (entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
  return "/";
}

}  // namespace lumivex
