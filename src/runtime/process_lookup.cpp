#include "runtime/process_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; ++text) {
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// The whole of a small /proc file. Read with plain stdio: a process may end
// while its file is read, which must give nothing rather than an exception.
std::optional<std::string> ReadProcFile(const std::string& path) {
  StdioFile file(fopen(path.c_str(), "re"));
  if (!file) return std::nullopt;
  std::string text;
  char block[512];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
  if (ferror(file.get())) return std::nullopt;
  return text;
}

// "pid (comm) state ...": the name runs to the last ")", since a command
// name may itself hold ")" or blanks.
std::optional<std::string> NameFromStat(const std::string& path) {
  std::optional<std::string> text = ReadProcFile(path);
  if (!text) return std::nullopt;
  const size_t open = text->find('(');
  const size_t close = text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  return text->substr(open + 1, close - open - 1);
}

// The "Name:" line of a status file.
std::optional<std::string> NameFromStatus(const std::string& path) {
  std::optional<std::string> text = ReadProcFile(path);
  if (!text) return std::nullopt;
  for (size_t begin = 0; begin < text->size();) {
    size_t end = text->find('\n', begin);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(begin, end - begin);
    if (line.rfind("Name:", 0) == 0) {
      const size_t start = line.find_first_not_of(" \t", 5);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
    begin = end + 1;
  }
  return std::nullopt;
}

}  // namespace

pid_t FindProcess(const char* name) {
  if (!name) return 0;
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return 0;
  while (const dirent* entry = readdir(proc.get())) {
    // Only process directories; "self" would name the caller itself.
    if (!AllDigits(entry->d_name)) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    std::optional<std::string> command;
    if (access((dir + "/stat").c_str(), R_OK) == 0) {
      command = NameFromStat(dir + "/stat");
    } else if (access((dir + "/status").c_str(), R_OK) == 0) {
      command = NameFromStatus(dir + "/status");
    }
    if (command && *command == name) return static_cast<pid_t>(atol(entry->d_name));
  }
  return 0;
}

}  // namespace lumivex
