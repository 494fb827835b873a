#include "runtime/path_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace lumivex {

namespace {

constexpr size_t kMaxCandidate = 4095;

bool IsProgram(const std::string& candidate) {
  struct stat info {};
  return access(candidate.c_str(), X_OK) == 0 && stat(candidate.c_str(), &info) == 0 &&
         !S_ISDIR(info.st_mode);
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindInPath(const char* name) {
  const char* path = getenv("PATH");
  if (!name || !*name || !path) return std::nullopt;
  const std::string_view elements(path);
  size_t begin = 0;
  while (true) {
    const size_t end = std::min(elements.find(':', begin), elements.size());
    std::string_view element = elements.substr(begin, end - begin);
    std::string candidate;
    if (!element.empty() && element.front() == '~') {
      const char* home = getenv("HOME");
      candidate = home ? home : ".";
      element.remove_prefix(1);
    }
    candidate += element;
    if (!candidate.empty()) candidate += '/';
    candidate += "./";
    candidate += name;
    if (candidate.size() <= kMaxCandidate && IsProgram(candidate)) {
      std::unique_ptr<char, decltype(&free)> real(realpath(candidate.c_str(), nullptr), &free);
      if (real) return std::string(real.get());
    }
    if (end >= elements.size()) break;
    begin = end + 1;
  }
  return std::nullopt;
}

}  // namespace lumivex
