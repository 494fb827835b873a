#include "printsys/lpd/lpd_spool_dir.h"

#include <sys/stat.h>

#include <cstring>

#include "printsys/printcap/printcap.h"

namespace lumivex {

bool LpdSafeName(const char* name) {
  if (!PrintcapValidName(name) || name[0] == '-') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::string SpoolPath(const char* root, const char* name_or_path) {
  if (name_or_path[0] == '/') return name_or_path;
  return std::string(root ? root : "") + "/" + name_or_path;
}

bool IsSpoolPath(const char* root, const std::string& path) {
  if (!root || root[0] != '/') return false;
  std::string prefix = root;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 ||
      path[prefix.size()] != '/')
    return false;
  const std::string rest = path.substr(prefix.size() + 1);
  return LpdSafeName(rest.c_str());
}

bool IsSpoolDir(const char* root, const std::string& path) {
  struct stat st;
  return IsSpoolPath(root, path) && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace lumivex
