#include "runtime/remove_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool NameStillHolds(int dir_fd, const char* name, const struct stat& st) {
  struct stat now;
  return fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino;
}

bool RemoveDirAt(int parent_fd, const char* name, int dir_fd) {
  struct stat checked;
  if (!name || fstat(dir_fd, &checked) != 0) return false;
  // The listing reads a copy of the descriptor; entries go relative to dir_fd.
  Fd listing_fd(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  std::unique_ptr<DIR, DirCloser> dir(listing_fd ? fdopendir(listing_fd.get()) : nullptr);
  if (!dir) {
    perror("opendir");
    return false;
  }
  listing_fd.release();  // the listing's now
  rewinddir(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (unlinkat(dir_fd, entry->d_name, 0) != 0) perror("unlink");
  }
  dir.reset();
  if (!NameStillHolds(parent_fd, name, checked)) {
    errno = ENOENT;  // whatever stands there now is not ours to remove
    perror("rmdir");
    return false;
  }
  if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) {
    perror("rmdir");
    return false;
  }
  return true;
}

bool RemoveDir(const char* path) {
  if (!path || !*path) return false;
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  const std::string name = slash == std::string::npos ? parent : parent.substr(slash + 1);
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    perror("rmdir");
    return false;
  }

  Fd parent_fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd dir_fd;
  if (parent_fd)
    dir_fd.reset(openat(parent_fd.get(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!dir_fd) {
    if (errno == ENOENT) return true;  // nothing there to remove
    perror("opendir");
    return false;
  }
  return RemoveDirAt(parent_fd.get(), name.c_str(), dir_fd.get());
}

}  // namespace lumivex
