#include "runtime/tempfile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/text.h"

namespace lumivex {

int MakeTempFile(char* path, size_t size) {
  if (!path || size == 0) return -1;
  const char* tmpdir = getenv("TMPDIR");
  if (tmpdir && *tmpdir) {
    snprintf(path, size, "%s/lumivexXXXXXX", tmpdir);
  } else {
    CopyString(path, "/tmp/lumivexXXXXXX", size);
  }
  int fd = mkstemp(path);
  if (fd < 0) perror("mkstemp");
  return fd;
}

int MakeTempFile(std::string* path) {
  std::vector<char> buffer(4096);
  int fd = MakeTempFile(buffer.data(), buffer.size());
  if (path) *path = fd >= 0 ? buffer.data() : "";
  return fd;
}

}  // namespace lumivex
