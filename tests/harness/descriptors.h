// A look at this process's open descriptors, for tests that a call leaks
// none.
#pragma once

#include <dirent.h>

#include <sstream>
#include <string>
#include <vector>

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

// tests/bin/fd-list prints the descriptors it was started with, one a line
// as "NUMBER TARGET": started as a child, it shows what the child inherited.
inline const char* FdListTool() { return LUMIVEX_TEST_BIN_DIR "/fd-list"; }

// The descriptor numbers of an fd-list listing (a terminal's "\r\n" line
// ends included).
inline std::vector<int> ListedDescriptors(const std::string& listing) {
  std::vector<int> numbers;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int fd = -1;
    if (words >> fd) numbers.push_back(fd);
  }
  return numbers;
}

}  // namespace harness
