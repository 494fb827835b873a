#include "runtime/dirstack.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr size_t kMaxDepth = 10;

struct DirStack {
  std::array<std::string, kMaxDepth> entries;
  size_t depth = 0;
};

DirStack& Stack() {
  static DirStack stack;
  return stack;
}

std::string CurrentDir() {
  char buffer[4096];
  // An unknown directory is saved blank, which PopDir then leaves alone.
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

void PushDir(const char* path) {
  if (!path) return;
  DirStack& stack = Stack();
  if (stack.depth >= kMaxDepth) {
    fputs("ERROR: Too many curdirs. FIX IT!\n", stderr);
    return;
  }
  stack.entries[stack.depth++] = CurrentDir();
  if (chdir(path) != 0) fprintf(stderr, "chdir(push: %s): %s\n", path, strerror(errno));
}

void PopDir() {
  DirStack& stack = Stack();
  if (stack.depth == 0) return;
  const std::string saved = std::move(stack.entries[--stack.depth]);
  stack.entries[stack.depth].clear();
  if (!IsNotBlank(saved.c_str())) return;
  if (chdir(saved.c_str()) != 0) {
    fprintf(stderr, "chdir(pop: %s): %s\n", saved.c_str(), strerror(errno));
  }
}

}  // namespace lumivex
