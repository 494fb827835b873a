// The MIME type database and the ".types" files it is loaded from.
#include <cups/dir.h>
#include <cups/file.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/mime.h"
#include "runtime/handles.h"

namespace lumivex {

namespace {

constexpr size_t kLineSize = 32768;
constexpr size_t kMaxPath = 1024;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::pair<std::string, std::string> Key(const char* super, const char* type) {
  return {Lower(std::string(super).substr(0, kMimeMaxSuper)),
          Lower(std::string(type).substr(0, kMimeMaxType))};
}

struct CupsDirClose {
  void operator()(cups_dir_t* dir) const { cupsDirClose(dir); }
};

// Reads the next rule line, joined with the lines that a trailing backslash
// continues; comment and empty lines are passed over first, so a comment
// ending in a backslash does not swallow the line after it. False at the
// end of the file.
bool ReadRuleLine(cups_file_t* file, std::vector<char>& line) {
  do {
    if (!cupsFileGets(file, line.data(), line.size())) return false;
  } while (line[0] == '\0' || line[0] == '#');
  size_t length = std::strlen(line.data());
  while (length > 0 && line[length - 1] == '\\') {
    --length;
    line[length] = '\0';
    if (line.size() - length < 2 || !cupsFileGets(file, &line[length], line.size() - length)) {
      break;
    }
    length += std::strlen(&line[length]);
  }
  return true;
}

void LoadLine(MimeDatabase* database, const char* line) {
  const char* p = line;
  std::string super;
  while (*p && *p != '/' && *p != '\n' && super.size() < kMimeMaxSuper) super += *p++;
  if (*p != '/') return;
  ++p;
  std::string type;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && type.size() < kMimeMaxType) type += *p++;
  MimeType* added = MimeAddType(database, super.c_str(), type.c_str());
  if (added) MimeParseTypeRules(added, p);
}

}  // namespace

MimeDatabasePtr MimeNewDatabase() { return std::make_unique<MimeDatabase>(); }

MimeDatabasePtr MimeMergeDirectory(MimeDatabasePtr database, const char* directory, const char*) {
  if (!directory) return nullptr;
  std::unique_ptr<cups_dir_t, CupsDirClose> dir(cupsDirOpen(directory));
  if (!dir) return nullptr;
  if (!database) database = MimeNewDatabase();
  // The directory's order is not ours to rely on: the files load by name.
  std::vector<std::string> names;
  while (cups_dentry_t* entry = cupsDirRead(dir.get())) {
    const size_t length = std::strlen(entry->filename);
    if (length > 6 && std::strcmp(entry->filename + length - 6, ".types") == 0) {
      names.emplace_back(entry->filename);
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = std::string(directory) + "/" + name;
    if (path.size() >= kMaxPath) continue;  // a path that does not fit is not loaded cut
    MimeLoadTypesFile(database.get(), path.c_str());
  }
  return database;
}

MimeDatabasePtr MimeLoadDatabase(const char* directory, const char* filter_directory) {
  return MimeMergeDirectory(nullptr, directory, filter_directory);
}

void MimeLoadTypesFile(MimeDatabase* database, const char* path) {
  if (!database || !path) return;
  CupsFile file(cupsFileOpen(path, "r"));
  if (!file) return;
  std::vector<char> line(kLineSize);
  while (ReadRuleLine(file.get(), line)) LoadLine(database, line.data());
}

void MimeFreeDatabase(MimeDatabasePtr database) {
  if (!database) return;
  while (!database->filters.empty())
    MimeRemoveFilter(database.get(), database->filters.back().get());
  database->types.clear();
}

MimeType* MimeFirstType(MimeDatabase* database) {
  if (!database || database->types.empty()) return nullptr;
  return database->types.begin()->second.get();
}

MimeType* MimeNextType(MimeDatabase* database, MimeType* type) {
  if (!database || !type) return nullptr;
  auto it = database->types.find({type->super, type->type});
  if (it == database->types.end() || ++it == database->types.end()) return nullptr;
  return it->second.get();
}

int MimeCountTypes(const MimeDatabase* database) {
  return database ? static_cast<int>(database->types.size()) : 0;
}

MimeFilter* MimeFirstFilter(MimeDatabase* database) {
  if (!database || database->filters.empty()) return nullptr;
  return database->filters.front().get();
}

MimeFilter* MimeNextFilter(MimeDatabase* database, MimeFilter* filter) {
  if (!database || !filter) return nullptr;
  auto& filters = database->filters;
  auto it = std::find_if(filters.begin(), filters.end(),
                         [filter](const auto& entry) { return entry.get() == filter; });
  if (it == filters.end() || ++it == filters.end()) return nullptr;
  return it->get();
}

int MimeCountFilters(const MimeDatabase* database) {
  return database ? static_cast<int>(database->filters.size()) : 0;
}

void MimeRemoveFilter(MimeDatabase* database, MimeFilter* filter) {
  if (!database || !filter) return;
  auto& filters = database->filters;
  auto it = std::find_if(filters.begin(), filters.end(),
                         [filter](const auto& entry) { return entry.get() == filter; });
  if (it == filters.end()) return;
  filters.erase(it);
  database->sources.reset();
}

MimeType* MimeAddType(MimeDatabase* database, const char* super, const char* type) {
  if (!database || !super || !type) return nullptr;
  auto key = Key(super, type);
  auto& slot = database->types[key];
  if (!slot) {
    slot = std::make_unique<MimeType>();
    slot->super = key.first;
    slot->type = key.second;
  }
  return slot.get();
}

MimeType* MimeFindType(MimeDatabase* database, const char* super, const char* type) {
  if (!database || !super || !type) return nullptr;
  auto it = database->types.find(Key(super, type));
  return it == database->types.end() ? nullptr : it->second.get();
}

int MimeCompareTypes(const MimeType* a, const MimeType* b) {
  int result = strcasecmp(a->super.c_str(), b->super.c_str());
  return result != 0 ? result : strcasecmp(a->type.c_str(), b->type.c_str());
}

void MimeRemoveType(MimeDatabase* database, MimeType* type) {
  if (database && type) database->types.erase({type->super, type->type});
}

}  // namespace lumivex
