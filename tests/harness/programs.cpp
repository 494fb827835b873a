#include "harness/programs.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "harness/lpd_rig.h"

namespace harness {

namespace {

const std::map<std::string, std::string>& Table() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> rows;
    std::ifstream in(LUMIVEX_SOURCE_DIR "/tests/harness/programs.tsv");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string program, package;
      if (fields >> program >> package) rows[program] = package;
    }
    return rows;
  }();
  return table;
}

bool Under(const std::filesystem::path& path, const std::filesystem::path& dir) {
  const auto [end, _] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return end == dir.end();
}

// Where the machine's packages install programs (the suite's own trees
// aside, wherever they are).
bool IsSystemPath(const std::filesystem::path& path) {
  if (!path.is_absolute() || std::distance(path.begin(), path.end()) < 2) return false;
  if (Under(path, LUMIVEX_SOURCE_DIR) || Under(path, LUMIVEX_BUILD_DIR)) return false;
  const std::string top = std::next(path.begin())->string();
  return top == "usr" || top == "bin" || top == "sbin" || top.starts_with("lib") ||
         top == "opt" || top == "etc";
}

bool ProvidedByLpdPeer(const std::filesystem::path& path) {
  for (const char* peer : {"/lprng", "/lpr"})
    if (access((LpdPeersBase() + peer + path.string()).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

std::optional<std::string> PackageOf(const std::string& program) {
  auto row = Table().find(program);
  if (row == Table().end()) return std::nullopt;
  return row->second;
}

std::string UnlistedProgram(const std::string& argv0) {
  std::string program = argv0;
  if (argv0.find('/') != std::string::npos) {
    // By path: the suite's own programs (built, made by a test, or an LPD
    // peer unpacked into build-peers/ and run inside its world) need no row;
    // a program the machine installs in its system directories does, as
    // much as by name.
    const std::filesystem::path path = std::filesystem::path(argv0).lexically_normal();
    if (!IsSystemPath(path) || ProvidedByLpdPeer(path) || PackageOf(path.string())) return "";
    program = path.filename().string();
  }
  if (PackageOf(program)) return "";
  return "harness: " + argv0 +
         " is not in tests/harness/programs.tsv: add it with the Debian package that installs "
         "it, and that package to scripts/install-deps\n";
}

}  // namespace harness
