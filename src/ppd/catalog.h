// The catalogue of the PPD files installed under the install directory: the
// header keywords of each file of "ppd/C" (read from the current language's
// copy when one exists), sorted by manufacturer with the suite's own maker
// last. The header reader also serves single files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
// is given; the filled entry, or none when the file cannot be opened (the
// entry is then left with empty fields and no path).
PpdCatalogEntry* PpdCatalogReadEntry(const char* path, PpdCatalogEntry* entry);
// The same over the text of a header, for the entry's fields only.
void PpdCatalogReadHeader(std::string_view text, PpdCatalogEntry& entry);
void PpdCatalogFreeStaticEntry();

// Negative when a sorts first: by manufacturer without regard to case, the
// suite's maker after the others and entries without manufacturer last; then
// the higher throughput first; then by nickname, byte for byte.
int PpdCatalogCompare(const PpdCatalogEntry& a, const PpdCatalogEntry& b);

// Builds the catalogue once (again after PpdCatalogFree); nothing when the
// directory is missing or holds no ".ppd" file.
void PpdCatalogBuild();
// Walks the catalogue (building it when needed); none past the end.
PpdCatalogEntry* PpdCatalogFirst();
PpdCatalogEntry* PpdCatalogNext();
// The first entry whose model name is exactly the text.
PpdCatalogEntry* PpdCatalogFindModel(const char* model_name);
void PpdCatalogFree();

}  // namespace lumivex
