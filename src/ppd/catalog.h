// The catalogue of the PPD files installed under the install directory.
#pragma once

#include <optional>
#include <string>

namespace lumivex {

struct PpdCatalogEntry {
  std::string path;
  std::string nickname;
  std::string model_name;
  std::string language = "PS";
  std::optional<std::string> manufacturer;
  std::string mib = "standard";
  std::string mib_model_name;
  int throughput = 0;
  int no_separate_jobs = 0;
  int priority = 0;
};

// Reads one file's header into the entry, or into the static entry when none
// is given; the filled entry, or none on failure.
PpdCatalogEntry* PpdCatalogReadEntry(const char* path, PpdCatalogEntry* entry);

}  // namespace lumivex
