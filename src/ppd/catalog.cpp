#include "ppd/catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/file.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "ppd/numbers.h"
#include "ppd/text_compare.h"
#include "runtime/locale.h"
#include "runtime/messages.h"
#include "runtime/regular_file.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr char kOwnMaker[] = "Tessarin, Inc.";
constexpr size_t kMaxLine = 511;  // what a line keeps; the rest is dropped
constexpr int kKeywords = 9;

enum Field {
  kNickname,
  kModel,
  kMaker,
  kMib,
  kMibModel,
  kLanguage,
  kPriority,
  kThroughput,
  kNoSep
};

// In the order the lines are tried against them.
constexpr std::array<std::string_view, kKeywords> kKeywordNames = {
    "NickName",        "ModelName",           "Manufacturer",
    "LumivexMIB",      "LumivexMIBModelName", "LumivexLanguage",
    "LumivexPriority", "Throughput",          "LumivexNoSeparateJobs"};

// The quoted value of `*KEYWORD: "value"`: from after the first double quote
// to the last one of the line, at least one character.
bool QuotedValue(std::string_view line, std::string_view keyword, std::string_view& value) {
  if (line.size() < keyword.size() + 2 || line[0] != '*' ||
      line.compare(1, keyword.size(), keyword) != 0 || line[keyword.size() + 1] != ':')
    return false;
  size_t pos = keyword.size() + 2;
  while (pos < line.size() && IsPpdSpace(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '"') return false;
  std::string_view rest = line.substr(pos + 1);
  size_t last = rest.rfind('"');
  if (last == std::string_view::npos || last == 0) return false;
  value = rest.substr(0, last);
  return true;
}

// Takes the header's lines one by one until nine have matched or the suite's
// end marker is seen.
class HeaderScanner {
 public:
  explicit HeaderScanner(PpdCatalogEntry& entry) : entry_(entry) {
    entry_ = PpdCatalogEntry{};
    entry_.language.clear();
    entry_.mib.clear();
  }

  // False once reading should stop.
  bool Line(std::string_view line) {
    if (size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    if (line.empty()) return true;
    if (line == "*%LumivexEnd") return false;
    if (line[0] != '*') return true;
    std::string_view value;
    for (int field = 0; field < kKeywords; ++field) {
      if (!QuotedValue(line, kKeywordNames[field], value)) continue;
      Store(static_cast<Field>(field), value);
      return ++matched_ < kKeywords;
    }
    return true;
  }

  void Finish() {
    if (entry_.language.empty()) entry_.language = "PS";
    if (entry_.mib.empty()) entry_.mib = "standard";
  }

 private:
  void Store(Field field, std::string_view value) {
    std::string text(value);
    switch (field) {
      case kNickname:
        entry_.nickname = std::move(text);
        break;
      case kModel:
        entry_.model_name = std::move(text);
        break;
      case kMaker:
        entry_.manufacturer = std::move(text);
        break;
      case kMib:
        entry_.mib = std::move(text);
        break;
      case kMibModel:
        entry_.mib_model_name = std::move(text);
        break;
      case kLanguage:
        entry_.language = std::move(text);
        break;
      case kPriority:
        entry_.priority = LeadingDigits(value);
        break;
      case kThroughput:
        entry_.throughput = LeadingDigits(value);
        break;
      case kNoSep:
        entry_.no_separate_jobs = IsTrue(text.c_str()) ? 1 : 0;
        break;
    }
  }

  // The digits up to the first non-digit; 0 for none, clamped.
  static int LeadingDigits(std::string_view value) {
    size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    return digits ? ReadInteger(value.substr(0, digits)) : 0;
  }

  PpdCatalogEntry& entry_;
  int matched_ = 0;
};

// Splits a byte stream into lines at every CR and every LF, each cut to
// kMaxLine characters; false from the scanner stops it.
class LineSplitter {
 public:
  explicit LineSplitter(HeaderScanner& scanner) : scanner_(scanner) {}

  bool Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t end = 0;
      while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
      Append(bytes.substr(0, end));
      if (end == bytes.size()) return true;
      if (!Flush()) return false;
      bytes.remove_prefix(end + 1);
    }
    return true;
  }

  // The last line, when the data does not end with a line end.
  void End() {
    if (!line_.empty()) Flush();
  }

 private:
  void Append(std::string_view part) {
    if (line_.size() < kMaxLine) line_.append(part.substr(0, kMaxLine - line_.size()));
  }
  bool Flush() {
    bool more = scanner_.Line(line_);
    line_.clear();
    return more;
  }

  HeaderScanner& scanner_;
  std::string line_;
};

// Opens only a regular file, so a FIFO or a device never blocks the reader.
cups_file_t* OpenRegular(const std::string& path) {
  Fd fd = OpenRegularFile(path.c_str());
  if (!fd) return nullptr;
  cups_file_t* fp = cupsFileOpenFd(fd.get(), "r");
  if (fp) fd.release();
  return fp;
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  return access(path.c_str(), R_OK) == 0 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Catalogue {
  std::vector<PpdCatalogEntry> entries;
  std::vector<std::string> files;
  size_t cursor = 0;
  bool built = false;
};

Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

PpdCatalogEntry& StaticEntry() {
  static PpdCatalogEntry entry;
  return entry;
}

bool IsOwnMaker(const std::string& maker) { return EqualsIgnoreCase(maker, kOwnMaker); }

// The ".ppd" files of the directory, by name byte for byte; none when it
// cannot be read.
std::optional<std::vector<std::string>> PpdFilesIn(const std::string& directory) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> files;
  while (struct dirent* item = readdir(dir.get())) {
    std::string_view name = item->d_name;
    if (name.size() > 4 && name[0] != '.' && name.substr(name.size() - 4) == ".ppd")
      files.push_back(directory + "/" + std::string(name));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void PpdCatalogReadHeader(std::string_view text, PpdCatalogEntry& entry) {
  HeaderScanner scanner(entry);
  LineSplitter lines(scanner);
  if (lines.Feed(text)) lines.End();
  scanner.Finish();
}

PpdCatalogEntry* PpdCatalogReadEntry(const char* path, PpdCatalogEntry* entry) {
  if (!entry) {
    PpdCatalogFreeStaticEntry();
    entry = &StaticEntry();
  }
  if (!path) path = "";
  std::string read_path = path;
  if (const char* install = GetInstallDir()) {
    std::string localized = std::string(install) + "/ppd/" + GetLanguage() + "/" + BaseName(path);
    if (localized.size() <= 4095 && IsReadableFile(localized)) read_path = localized;
  }

  cups_file_t* fp = OpenRegular(read_path);
  if (!fp) {
    Message(Translate("Error trying to open %s"), path);
    *entry = PpdCatalogEntry{};
    entry->language.clear();
    entry->mib.clear();
    return nullptr;
  }
  HeaderScanner scanner(*entry);
  LineSplitter lines(scanner);
  std::vector<char> block(65536);
  bool more = true;
  ssize_t n;
  while (more && (n = cupsFileRead(fp, block.data(), block.size())) > 0)
    more = lines.Feed(std::string_view(block.data(), static_cast<size_t>(n)));
  if (more) lines.End();
  cupsFileClose(fp);
  scanner.Finish();
  entry->path = read_path;
  return entry;
}

void PpdCatalogFreeStaticEntry() { StaticEntry() = PpdCatalogEntry{}; }

int PpdCatalogCompare(const PpdCatalogEntry& a, const PpdCatalogEntry& b) {
  // Entries without a manufacturer go last, so the order stays a strict weak one.
  if (!a.manufacturer || !b.manufacturer) return int(!a.manufacturer) - int(!b.manufacturer);
  if (!EqualsIgnoreCase(*a.manufacturer, *b.manufacturer)) {
    bool a_own = IsOwnMaker(*a.manufacturer), b_own = IsOwnMaker(*b.manufacturer);
    if (a_own != b_own) return a_own ? 1 : -1;
    return CompareIgnoreCase(*a.manufacturer, *b.manufacturer) < 0 ? -1 : 1;
  }
  if (a.throughput != b.throughput) return a.throughput > b.throughput ? -1 : 1;
  int order = CompareBytes(a.nickname, b.nickname);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void PpdCatalogBuild() {
  Catalogue& catalogue = TheCatalogue();
  if (catalogue.built) return;
  const char* install = GetInstallDir();
  if (!install) return;
  std::optional<std::vector<std::string>> files = PpdFilesIn(std::string(install) + "/ppd/C");
  if (!files || files->empty()) return;
  catalogue.files = std::move(*files);
  catalogue.entries.assign(catalogue.files.size(), PpdCatalogEntry{});
  for (size_t i = 0; i < catalogue.files.size(); ++i)
    PpdCatalogReadEntry(catalogue.files[i].c_str(), &catalogue.entries[i]);
  std::stable_sort(catalogue.entries.begin(), catalogue.entries.end(),
                   [](const PpdCatalogEntry& a, const PpdCatalogEntry& b) {
                     return PpdCatalogCompare(a, b) < 0;
                   });
  catalogue.cursor = 0;
  catalogue.built = true;
}

PpdCatalogEntry* PpdCatalogFirst() {
  PpdCatalogBuild();
  Catalogue& catalogue = TheCatalogue();
  if (catalogue.entries.empty()) return nullptr;
  catalogue.cursor = 1;
  return &catalogue.entries.front();
}

PpdCatalogEntry* PpdCatalogNext() {
  Catalogue& catalogue = TheCatalogue();
  if (catalogue.cursor >= catalogue.entries.size()) return nullptr;
  return &catalogue.entries[catalogue.cursor++];
}

PpdCatalogEntry* PpdCatalogFindModel(const char* model_name) {
  PpdCatalogBuild();
  if (!model_name) return nullptr;
  for (PpdCatalogEntry& entry : TheCatalogue().entries)
    // A file read without a ModelName line has the empty model name; one
    // that could not be read (no path) has none at all.
    if (!entry.path.empty() && entry.model_name == model_name) return &entry;
  return nullptr;
}

void PpdCatalogFree() {
  TheCatalogue() = Catalogue{};
  PpdCatalogFreeStaticEntry();
}

}  // namespace lumivex
