#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "runtime/handles.h"
#include "runtime/streams.h"
#include "runtime/trusted_path.h"

namespace lumivex {

namespace {

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool Truncated(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

// A name for the temporary file beside name that nobody can guess.
std::string TemporaryName(const std::string& name) {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    random ^= static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  char suffix[17];
  snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
  return "." + name + "." + suffix;
}

// What a conditional replacement asks: that the file still holds expected
// (none: that there is none); changed is set when it does not.
struct Condition {
  const Expected* expected = nullptr;
  std::optional<std::chrono::steady_clock::time_point> lock_until;
  bool* changed = nullptr;
};

// Holds the directory's lock while it lives: replacements of this kind
// look and rename one at a time. Empty, with errno, when it could not be
// had by the time given.
class DirLock {
 public:
  DirLock(int dir, const std::optional<std::chrono::steady_clock::time_point>& until)
      : dir_(dir) {
    while (flock(dir, LOCK_EX | LOCK_NB) != 0) {
      // A file system that locks no directory (NFS takes only files opened
      // for writing) leaves the look and the swap to guard alone.
      if (errno != EWOULDBLOCK && errno != EINTR) {
        held_ = true;
        return;
      }
      if (until && std::chrono::steady_clock::now() >= *until) {
        errno = ETIMEDOUT;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held_ = true;
  }
  ~DirLock() {
    if (held_) flock(dir_, LOCK_UN);  // a no-op where it was not taken
  }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  bool held() const { return held_; }

 private:
  int dir_;
  bool held_ = false;
};

// Whether name in dir holds exactly expected (none: there is no file).
bool StillHolds(int dir, const char* name, const Expected& expected) {
  Fd fd(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return !expected && errno == ENOENT;
  struct stat info {};
  std::string content;
  return expected && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<size_t>(info.st_size) == expected->size() &&
         ReadAtMost(fd.get(), expected->size(), &content) && content == *expected;
}

// Truncates, writes and syncs the file itself. When that fails the old
// content is put back as far as possible, and the failure is reported.
bool RewriteInPlace(const PathPlace& place, const std::string& path, bool ours,
                    const FileContentWriter& write_content, const Condition& condition) {
  // Opened again: whatever lies there now must still be a regular file (a
  // FIFO put in its place would hang the read). Where others can change
  // the names, it must be ours and no second name of a file elsewhere.
  Fd fd(openat(place.dir.get(), place.name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return false;
  struct stat now {};
  if (fstat(fd.get(), &now) != 0) return false;
  const bool others_may_write = !DirOnlyOurs(place.dir_info);
  if (!S_ISREG(now.st_mode) || !ours ||
      (others_may_write && (now.st_nlink != 1 || now.st_uid != geteuid()))) {
    errno = S_ISREG(now.st_mode) ? EACCES : EINVAL;
    return false;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string old;
  std::optional<DirLock> lock;
  if (condition.expected && !lock.emplace(place.dir.get(), condition.lock_until).held())
    return false;
  // Where a content is expected, no more than it is read.
  const Expected* expected = condition.expected;
  bool ok = ReadAtMost(fd.get(), expected && *expected ? (*expected)->size() : SIZE_MAX, &old);
  if (expected && ((!ok && errno == EFBIG) || (ok && *expected != old))) {
    *condition.changed = true;
    return false;
  }
  ok = ok && Truncated(fd.get());
  if (ok) {
    errno = 0;
    ok = write_content(fd.get(), path) && fsync(fd.get()) == 0;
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

// A file that someone else could have put there hands on neither owner
// nor mode: the new content is never theirs to read or change.
bool KeepsAttributes(const PathPlace& place, const struct stat& file) {
  return file.st_uid == geteuid() || DirOnlyOurs(place.dir_info);
}

std::string PathOf(const std::string& given, const PathPlace& place, const std::string& name) {
  // Only for the writer's messages: the directory is held open, not named.
  const size_t slash = given.rfind('/');
  if (place.through_link || slash == std::string::npos) return name;
  return given.substr(0, slash + 1) + name;
}

}  // namespace

Fd OpenFileToReplace(const std::string& path, bool* kept, bool* only_ours) {
  std::optional<PathPlace> place = WalkToParent(path, true);
  if (!place) return Fd();
  if (place->name.empty()) {
    errno = EISDIR;
    return Fd();
  }
  Fd fd(openat(place->dir.get(), place->name.c_str(),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  const bool known = fd && fstat(fd.get(), &info) == 0;
  // Where others can change the names, a second name may be one they gave
  // a file of root's or of another user's elsewhere: its content is not
  // handed on.
  if (known && S_ISREG(info.st_mode) && info.st_nlink != 1 && !DirOnlyOurs(place->dir_info)) {
    errno = EMLINK;
    return Fd();
  }
  if (kept) *kept = known && KeepsAttributes(*place, info);
  if (only_ours)
    *only_ours = known && place->only_ours && LinkTrusted(place->dir_info, info) &&
                 ContentOnlyOurs(info);
  return fd;
}

namespace {

// Whether name in dir is, without following a link, the file ours describes.
bool IsFile(int dir, const char* name, const struct stat& ours) {
  struct stat info {};
  return fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == ours.st_dev &&
         info.st_ino == ours.st_ino;
}

// Removes name from dir, keeping errno.
void Unlink(int dir, const char* name) {
  const int error = errno;
  unlinkat(dir, name, 0);
  errno = error;
}

enum class Swap { kDone, kChanged, kFailed };

// Puts the new file (temp, described by ours) in the place of the old one
// while that still holds what is expected, and leaves nothing at temp
// but a file someone else would want. Under the lock, replacements of this
// kind come one at a time; against other programs the files are swapped
// whole and the one swapped out is looked at: another program's file that
// took the name before the swap is swapped back, and one that took it
// after is the latest and stays.
Swap SwapInIf(int dir, const char* temp, const char* name, const struct stat& ours,
              const Condition& condition) {
  DirLock lock(dir, condition.lock_until);
  const Expected& expected = *condition.expected;
  const bool holds = lock.held() && StillHolds(dir, name, expected);
  if (!holds) {
    Unlink(dir, temp);
    return lock.held() ? Swap::kChanged : Swap::kFailed;
  }
  if (!expected) {
    // A file system without the flag (NFS) links as atomically.
    int done = renameat2(dir, temp, dir, name, RENAME_NOREPLACE);
    if (done != 0 && errno == EINVAL && (done = linkat(dir, temp, dir, name, 0)) == 0)
      Unlink(dir, temp);
    if (done == 0) return Swap::kDone;
    Unlink(dir, temp);
    return errno == EEXIST ? Swap::kChanged : Swap::kFailed;
  }
  if (renameat2(dir, temp, dir, name, RENAME_EXCHANGE) != 0) {
    // A file system without the swap (NFS, SMB): the look above, under the
    // lock, is all there is.
    if (errno == EINVAL && renameat(dir, temp, dir, name) == 0) return Swap::kDone;
    const bool gone = errno == ENOENT;
    Unlink(dir, temp);
    return gone ? Swap::kChanged : Swap::kFailed;
  }
  if (StillHolds(dir, temp, expected)) {  // the old file, now at temp
    Unlink(dir, temp);
    return Swap::kDone;
  }
  if (renameat2(dir, temp, dir, name, RENAME_EXCHANGE) != 0) return Swap::kFailed;
  if (IsFile(dir, temp, ours))
    Unlink(dir, temp);
  else
    renameat(dir, temp, dir, name);  // the latest, after ours: it stays
  return Swap::kChanged;
}

// ReplaceFile; with a condition, only while it holds.
bool Replace(const std::string& path, const FileContentWriter& write_content,
             const Condition& condition) {
  std::optional<PathPlace> place = WalkToParent(path, true);
  if (!place) return false;
  if (place->name.empty() || place->name == "..") {
    errno = EISDIR;
    return false;
  }
  const char* name = place->name.c_str();
  const int dir = place->dir.get();

  struct stat info {};
  const bool exists = fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (S_ISLNK(info.st_mode)) {
      errno = ELOOP;  // put there after the walk: not one of ours
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // Replacing by rename needs only the directory; the file's own
    // permission still decides.
    if (faccessat(dir, name, W_OK, 0) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  } else if (place->through_link) {
    return false;  // a dangling link: nothing safe to write through to
  }
  // A file of the user's own, in a directory only its owner can write, is
  // the owner's to keep, as a program writing it in place would keep it.
  const bool owners = condition.expected && info.st_uid == place->dir_info.st_uid &&
                      (place->dir_info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  const bool keep = exists && (KeepsAttributes(*place, info) || owners);
  // A file with another name too stays one file: rewritten in place.
  if (condition.expected && exists && info.st_nlink > 1)
    return RewriteInPlace(*place, PathOf(path, *place, place->name), keep, write_content,
                          condition);

  std::string temp;
  Fd fd;
  for (int tries = 0; tries < 100 && !fd; ++tries) {
    temp = TemporaryName(place->name);
    fd.reset(openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) {
    // A writable file in a directory we may not write (a 0666 file under
    // /etc, say) can still be saved, only not crash-safe.
    if (exists && (errno == EACCES || errno == EPERM))
      return RewriteInPlace(*place, PathOf(path, *place, place->name), keep, write_content,
                            condition);
    return false;
  }

  auto fail = [&] {
    const int error = errno;
    fd.reset();
    unlinkat(dir, temp.c_str(), 0);
    errno = error;
    return false;
  };
  if (keep && geteuid() == 0 && fchown(fd.get(), info.st_uid, info.st_gid) != 0) return fail();
  if (fchmod(fd.get(), keep ? (info.st_mode & 07777) : NewFileMode()) != 0) return fail();
  errno = 0;
  if (!write_content(fd.get(), PathOf(path, *place, temp))) {
    if (errno == 0) errno = EIO;
    return fail();
  }
  struct stat written {};
  if (fsync(fd.get()) != 0 || fstat(fd.get(), &written) != 0) return fail();
  if (fd.Close() != 0) return fail();
  // Looked at once the new content is on disk: another program's write
  // meanwhile is never replaced by what was made from the old one.
  if (condition.expected) {
    switch (SwapInIf(dir, temp.c_str(), name, written, condition)) {
      case Swap::kDone:
        return true;
      case Swap::kChanged:
        *condition.changed = true;
        return false;
      case Swap::kFailed:
        return false;
    }
  }
  if (renameat(dir, temp.c_str(), dir, name) != 0) return fail();
  return true;
}

FileContentWriter ContentWriter(std::string_view content, std::optional<mode_t> mode) {
  return [content, mode](int fd, const std::string&) {
    // EPERM comes only from a file rewritten in place that is not ours: it
    // keeps its mode.
    return (!mode || fchmod(fd, *mode) == 0 || errno == EPERM) && WriteAll(fd, content);
  };
}

}  // namespace

bool ReplaceFile(const std::string& path, const FileContentWriter& write_content) {
  return Replace(path, write_content, Condition{});
}

bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<mode_t> mode) {
  return ReplaceFile(path, ContentWriter(content, mode));
}

ReplaceOutcome ReplaceFileContentIf(
    const std::string& path, const Expected& expected, std::string_view content,
    std::optional<std::chrono::steady_clock::time_point> lock_until) {
  bool changed = false;
  if (Replace(path, ContentWriter(content, std::nullopt), {&expected, lock_until, &changed}))
    return ReplaceOutcome::kReplaced;
  return changed ? ReplaceOutcome::kChanged : ReplaceOutcome::kFailed;
}

}  // namespace lumivex
