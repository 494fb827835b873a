#include "runtime/xml_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumivex {

namespace {

// The file that a save must replace: a symbolic link's target.
bool ResolveTarget(const std::string& path, std::string* target) {
  struct stat link_info {};
  if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) return false;  // a dangling link: nothing safe to write through to
    *target = real.get();
  } else {
    *target = path;
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool SaveXmlFile(const std::string& path, xmlDocPtr doc) {
  if (!doc || path.empty()) {
    errno = EINVAL;
    return false;
  }
  std::string target;
  if (!ResolveTarget(path, &target)) return false;

  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists) {
    if (!S_ISREG(info.st_mode)) {
      errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // Replacing by rename needs only the directory; the file's own
    // permission still decides.
    if (access(target.c_str(), W_OK) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + (dir.back() == '/' ? "." : "/.") + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;

  auto fail = [&]() {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error;
    return false;
  };
  if (exists && geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) return fail();
  if (fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode()) != 0) return fail();
  errno = 0;
  if (xmlSaveFormatFile(temp.c_str(), doc, 1) < 0) {
    if (errno == 0) errno = EIO;
    return fail();
  }
  if (fsync(fd) != 0) return fail();
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return true;
}

}  // namespace lumivex
