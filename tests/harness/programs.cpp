#include "harness/programs.h"

#include <fstream>
#include <map>
#include <sstream>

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

}  // namespace

std::optional<std::string> PackageOf(const std::string& program) {
  auto row = Table().find(program);
  if (row == Table().end()) return std::nullopt;
  return row->second;
}

std::string UnlistedProgram(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos || PackageOf(argv0)) return "";
  return "harness: " + argv0 +
         " is not in tests/harness/programs.tsv: add it with the Debian package that installs "
         "it, and that package to scripts/install-deps\n";
}

}  // namespace harness
