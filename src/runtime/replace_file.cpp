#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

namespace {

// The file that must be replaced: a symbolic link's target.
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

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool ReadAll(int fd, std::string* content) {
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content->append(buffer, static_cast<size_t>(got));
  }
}

bool Truncated(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

// Truncates, writes and syncs the file itself. When that fails the old
// content is put back as far as possible, and the failure is reported.
bool RewriteInPlace(const std::string& target, const FileContentWriter& write_content) {
  // Opened again by name: whatever lies there now must still be a regular
  // file (a FIFO put in its place would hang the read).
  Fd fd(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return false;
  struct stat now {};
  if (fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode)) {
    errno = EINVAL;
    return false;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string old;
  bool ok = ReadAll(fd.get(), &old) && Truncated(fd.get());
  if (ok) {
    errno = 0;
    ok = write_content(fd.get(), target) && fsync(fd.get()) == 0;
    if (!ok) {
      if (errno == 0) errno = EIO;
      const int error = errno;
      if (Truncated(fd.get()) && WriteAll(fd.get(), old)) fsync(fd.get());
      errno = error;
    }
  }
  const int error = errno;
  if (fd.Close() != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

bool ReplaceFile(const std::string& path, const FileContentWriter& write_content) {
  if (path.empty()) {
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
  const std::string dir =
      slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + (dir.back() == '/' ? "." : "/.") + base + ".XXXXXX";
  Fd fd(mkstemp(temp.data()));
  if (!fd) {
    // A writable file in a directory we may not write (a 0666 file under
    // /etc, say) can still be saved, only not crash-safe.
    if (exists && (errno == EACCES || errno == EPERM)) return RewriteInPlace(target, write_content);
    return false;
  }

  auto fail = [&] {
    const int error = errno;
    fd.reset();
    unlink(temp.c_str());
    errno = error;
    return false;
  };
  if (exists && geteuid() == 0 && fchown(fd.get(), info.st_uid, info.st_gid) != 0) return fail();
  if (fchmod(fd.get(), exists ? (info.st_mode & 07777) : NewFileMode()) != 0) return fail();
  errno = 0;
  if (!write_content(fd.get(), temp)) {
    if (errno == 0) errno = EIO;
    return fail();
  }
  if (fsync(fd.get()) != 0) return fail();
  if (fd.Close() != 0) return fail();
  if (rename(temp.c_str(), target.c_str()) != 0) return fail();
  return true;
}

bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<mode_t> mode) {
  return ReplaceFile(path, [content, mode](int fd, const std::string&) {
    // EPERM comes only from a file rewritten in place that is not ours: it
    // keeps its mode.
    return (!mode || fchmod(fd, *mode) == 0 || errno == EPERM) && WriteAll(fd, content);
  });
}

}  // namespace lumivex
