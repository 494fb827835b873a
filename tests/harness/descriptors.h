// A look at this process's open descriptors, for tests that a call leaks
// none.
#pragma once

#include <dirent.h>

namespace harness {

// The entries of /proc/self/fd (the directory's own descriptor included).
inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace harness
