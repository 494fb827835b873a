#include "runtime/remove_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace lumivex {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool RemoveDir(const char* path) {
  if (!path) return false;
  std::unique_ptr<DIR, DirCloser> dir(opendir(path));
  if (!dir) {
    if (errno == ENOENT) return true;  // nothing there to remove
    perror("opendir");
    return false;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string entry_path = std::string(path) + "/" + entry->d_name;
    if (unlink(entry_path.c_str()) != 0) perror("unlink");
  }
  dir.reset();
  if (rmdir(path) != 0) {
    perror("rmdir");
    return false;
  }
  return true;
}

}  // namespace lumivex
