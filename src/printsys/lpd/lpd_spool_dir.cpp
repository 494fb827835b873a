#include "printsys/lpd/lpd_spool_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "printsys/printcap/printcap.h"
#include "runtime/messages.h"
#include "runtime/remove_dir.h"
#include "runtime/trusted_path.h"

namespace lumivex {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// A rename that never replaces what another process put at the target.
int RenameNoReplace(int root_fd, const char* from, const char* to) {
  int result = renameat2(root_fd, from, root_fd, to, RENAME_NOREPLACE);
  // A file system without the flag: a directory still never replaces a
  // link or a file, only an empty directory.
  if (result != 0 && errno == EINVAL) result = renameat(root_fd, from, root_fd, to);
  return result;
}

}  // namespace

bool LpdSafeName(const char* name) {
  if (!PrintcapValidName(name) || name[0] == '-') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::string SpoolPath(const char* root, const char* name_or_path) {
  if (name_or_path[0] == '/') return name_or_path;
  return std::string(root ? root : "") + "/" + name_or_path;
}

bool IsSpoolPath(const char* root, const std::string& path) {
  if (!root || root[0] != '/') return false;
  std::string prefix = root;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 ||
      path[prefix.size()] != '/')
    return false;
  const std::string rest = path.substr(prefix.size() + 1);
  return LpdSafeName(rest.c_str());
}

std::string SpoolName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

Fd OpenSpoolRoot(const char* root) {
  if (!root || root[0] != '/') {
    errno = EINVAL;
    return Fd();
  }
  // Reached without following a link that another user could have placed,
  // and never through one in its last place.
  std::optional<PathPlace> place = WalkToParent(root, false);
  if (!place) return Fd();
  if (place->name.empty()) return std::move(place->dir);  // "/" itself
  return Fd(openat(place->dir.get(), place->name.c_str(), kDirFlags));
}

Fd OpenSpoolDir(int root_fd, const char* name) { return Fd(openat(root_fd, name, kDirFlags)); }

std::optional<PreparedSpoolDir> PrepareSpoolDir(const char* root, const char* name, mode_t mode,
                                                std::optional<uid_t> uid,
                                                std::optional<gid_t> gid) {
  const std::string path = SpoolPath(root, name);
  PreparedSpoolDir made;
  made.root = OpenSpoolRoot(root);
  if (!made.root) {
    perror("mkdir");
    return made;  // the queue is still made; lpd will say what it misses
  }
  if (mkdirat(made.root.get(), name, mode) == 0)
    made.created = true;
  else if (errno != EEXIST)
    perror("mkdir");
  made.dir = OpenSpoolDir(made.root.get(), name);
  if (!made.dir) {
    if (errno == ELOOP || errno == ENOTDIR) {
      Message(Translate("%s exists and is not a directory."), path.c_str());
      return std::nullopt;
    }
    if (errno != ENOENT || made.created) perror("open");
    return made;
  }
  if (made.created) fchmod(made.dir.get(), mode);  // whatever the umask
  if (uid && gid && fchown(made.dir.get(), *uid, *gid) != 0) perror("chown");
  return made;
}

void UndoSpoolDir(const PreparedSpoolDir& made, const char* name) {
  struct stat st;
  if (!made.created || !made.dir || fstat(made.dir.get(), &st) != 0) return;
  if (NameStillHolds(made.root.get(), name, st)) unlinkat(made.root.get(), name, AT_REMOVEDIR);
}

void RemoveSpoolDir(const char* root, const std::string& path, bool only_volatile) {
  if (!IsSpoolPath(root, path)) return;
  const std::string name = SpoolName(path);
  Fd root_fd = OpenSpoolRoot(root);
  Fd dir = root_fd ? OpenSpoolDir(root_fd.get(), name.c_str()) : Fd();
  if (!dir) return;  // gone already, or a link: nothing of the queue's to remove
  struct stat st;
  if (only_volatile && fstatat(dir.get(), "VOLATILE", &st, 0) != 0) return;
  RemoveDirAt(root_fd.get(), name.c_str(), dir.get());
}

int MoveSpoolDir(const char* root, const char* old_name, const char* new_name) {
  const std::string from = SpoolPath(root, old_name);
  const std::string to = SpoolPath(root, new_name);
  if (!IsSpoolPath(root, to)) return 0;
  Fd root_fd = OpenSpoolRoot(root);
  if (!root_fd) return 0;
  const std::string to_name = SpoolName(to);
  struct stat st;
  if (fstatat(root_fd.get(), to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return 1;
    // A link there would lead "sd" out of the spool root.
    Message(Translate("%s exists and is not a directory."), to.c_str());
    return 0;
  }
  // Only directories of the spool root move, and only within it.
  if (!IsSpoolPath(root, from)) return 0;
  const std::string from_name = SpoolName(from);
  Fd dir = OpenSpoolDir(root_fd.get(), from_name.c_str());
  if (!dir || fstat(dir.get(), &st) != 0) return 0;
  if (RenameNoReplace(root_fd.get(), from_name.c_str(), to_name.c_str()) != 0) {
    Message(Translate("Error trying to rename '%s' to '%s'."), from.c_str(), to.c_str());
    return 0;
  }
  if (!NameStillHolds(root_fd.get(), to_name.c_str(), st)) {
    // Something took the directory's place, before the move or after it:
    // "sd" must not name what stands there now. Moving it back by name
    // would race the same way, so it stays.
    Message(Translate("Error trying to rename '%s' to '%s'."), from.c_str(), to.c_str());
    return 0;
  }
  return 1;
}

}  // namespace lumivex
