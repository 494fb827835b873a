#include "runtime/trusted_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace lumivex {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool OursOrRoot(uid_t uid) { return uid == 0 || uid == geteuid(); }

void Split(const std::string& path, std::deque<std::string>* into) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  into->insert(into->begin(), parts.begin(), parts.end());
}

std::string Join(const std::string& where, const std::string& name) {
  if (where.empty()) return name;
  return where.back() == '/' ? where + name : where + "/" + name;
}

// The target of the link name in dir, when the link may be followed.
bool ReadTrustedLink(int dir, const struct stat& dir_info, const std::string& name,
                     std::string* target) {
  struct stat link_info;
  if (fstatat(dir, name.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!LinkTrusted(dir_info, link_info)) {
    errno = ELOOP;
    return false;
  }
  char buffer[PATH_MAX];
  const ssize_t length = readlinkat(dir, name.c_str(), buffer, sizeof buffer);
  if (length < 0) return false;
  if (length == 0 || static_cast<size_t>(length) == sizeof buffer) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

}  // namespace

bool DirOnlyOurs(const struct stat& dir) { return ContentOnlyOurs(dir); }

bool ContentOnlyOurs(const struct stat& file) {
  return OursOrRoot(file.st_uid) && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool LinkTrusted(const struct stat& dir, const struct stat& link) {
  if (DirOnlyOurs(dir)) return true;
  // In a sticky directory of ours, nobody else can rename or remove our
  // names, but anybody may have made the name first.
  return (dir.st_mode & S_ISVTX) && OursOrRoot(dir.st_uid) && OursOrRoot(link.st_uid);
}

std::optional<PathPlace> WalkToParent(const std::string& path, bool follow_last,
                                      std::string* link) {
  if (path.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  PathPlace place;
  std::string where = path[0] == '/' ? "/" : "";
  place.dir.reset(open(path[0] == '/' ? "/" : ".", kDirFlags));
  std::deque<std::string> rest;
  Split(path, &rest);
  int links = 0;
  auto follow = [&](const std::string& name) {
    if (fstat(place.dir.get(), &place.dir_info) != 0) return false;
    std::string target;
    if (++links > kMaxLinks) {
      errno = ELOOP;
    } else if (ReadTrustedLink(place.dir.get(), place.dir_info, name, &target)) {
      if (target[0] == '/') {
        place.dir.reset(open("/", kDirFlags));
        if (!place.dir) return false;
        where = "/";
      }
      Split(target, &rest);
      return true;
    }
    if (link && errno == ELOOP) *link = Join(where, name);
    return false;
  };
  while (place.dir && !rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    struct stat info;
    if (rest.empty()) {
      // The last element: followed only when asked to and a link.
      if (follow_last && name != ".." &&
          fstatat(place.dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        if (!follow(name)) return std::nullopt;
        place.through_link = true;
        continue;
      }
      if (fstat(place.dir.get(), &place.dir_info) != 0) return std::nullopt;
      place.name = std::move(name);
      return place;
    }
    Fd next(openat(place.dir.get(), name.c_str(), kDirFlags));
    if (!next && (errno == ELOOP || errno == ENOTDIR) &&
        fstatat(place.dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      if (!follow(name)) return std::nullopt;
      continue;
    }
    if (!next) {
      if (errno == ELOOP) errno = ENOTDIR;  // not a directory; no link either
      return std::nullopt;
    }
    // Who could have put the directory reached where it is: for "..", the
    // one holding the directory left.
    struct stat here, there;
    if (fstat(place.dir.get(), &here) != 0 || fstat(next.get(), &there) != 0)
      return std::nullopt;
    place.only_ours =
        place.only_ours && (name == ".." ? LinkTrusted(there, here) : LinkTrusted(here, there));
    place.dir = std::move(next);
    where = Join(where, name);
  }
  if (!place.dir) return std::nullopt;
  // Nothing after the last "/": the directory itself, which has no name here.
  if (fstat(place.dir.get(), &place.dir_info) != 0) return std::nullopt;
  return place;
}

}  // namespace lumivex
