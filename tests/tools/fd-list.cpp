// fd-list: prints the descriptors it was started with, one a line as
// "NUMBER TARGET" in ascending order, for tests of what a child inherits.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

int main() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 2;
  const int own = dirfd(dir);
  std::map<int, std::string> open;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd == own) continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    open[fd] = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
  }
  closedir(dir);
  for (const auto& [fd, target] : open) printf("%d %s\n", fd, target.c_str());
  return 0;
}
