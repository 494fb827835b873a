// The programs the tests start from the machine, each with the Debian
// package that installs it (tests/harness/programs.tsv).
#pragma once

#include <optional>
#include <string>

namespace harness {

// The package of a program the table names, by its file name.
std::optional<std::string> PackageOf(const std::string& program);

// An error text when argv0 names a program of the machine that the table
// does not name, so that no test comes to depend on a program that
// scripts/install-deps does not install; empty otherwise. A bare name (found
// through PATH) and a path into the system's directories (/usr, /bin, ...)
// are looked up by file name (or the whole path); other paths are the
// suite's own programs, and so are the LPD peers' (build-peers/).
std::string UnlistedProgram(const std::string& argv0);

}  // namespace harness
