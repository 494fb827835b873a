// Reaching a file by name without following a link that someone else could
// have placed. A directory that another user can write (lp's spool root, a
// sticky /tmp) may hold a link of theirs at any name, and a name that was
// checked may be swapped for one before it is used: paths are therefore
// walked one element at a time through directory descriptors.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

// Whether nobody but root and this process's user can change the names in
// the directory that dir describes.
bool DirOnlyOurs(const struct stat& dir);

// Whether nobody but root and this process's user can change the content of
// the file that file describes.
bool ContentOnlyOurs(const struct stat& file);

// Whether a link (described by link) in that directory can only have been
// placed by root or this process's user: the directory is only ours, or it
// is sticky, ours, and the link is ours too.
bool LinkTrusted(const struct stat& dir, const struct stat& link);

// Where a path's last element lies: the directory that holds it, open, and
// its name there.
struct PathPlace {
  Fd dir;
  struct stat dir_info {};
  std::string name;           // empty for "/" and the like
  bool through_link = false;  // a link in the last place was followed to get here
  // Whether only root or this process's user could have chosen what each
  // step of the walk reached: every directory passed through, each as the
  // one its parent holds (LinkTrusted), ".." steps and links included.
  bool only_ours = true;
};

// Walks to the directory holding path's last element. Links along the way
// are followed only when trusted (LinkTrusted), each again through the same
// walk; with follow_last, a trusted link in the last place is followed too.
// nullopt with errno set on failure: ELOOP for a link that is not trusted
// (or too many links), and *link, when given, then names that link.
std::optional<PathPlace> WalkToParent(const std::string& path, bool follow_last,
                                      std::string* link = nullptr);

}  // namespace lumivex
