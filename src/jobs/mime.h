// The MIME type database: the types that ".types" rule files declare, each
// with a tree of detection rules, and typing of files and streams by those
// rules, with the document class that picks a job's conversion filter.
#pragma once

#include <cups/file.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivex {

// MimeRule::operation: the group kinds, then the tests.
enum MimeOperation : std::int16_t {
  kMimeNop,
  kMimeAnd,
  kMimeOr,
  kMimeMatch,
  kMimeAscii,
  kMimePrintable,
  kMimeString,
  kMimeChar,
  kMimeShort,
  kMimeInt,
  kMimeLocale,
  kMimeContains,
  kMimeIstring,
};

constexpr size_t kMimeValueSize = 64;
constexpr size_t kMimeMaxSuper = 15;
constexpr size_t kMimeMaxType = 255;

struct MimeRule {
  MimeRule* previous = nullptr;
  MimeRule* next = nullptr;
  MimeRule* parent = nullptr;  // the group holding this rule, none at the top level
  MimeRule* child = nullptr;   // groups: the first rule of their list
  std::int16_t operation = kMimeNop;
  std::int16_t invert = 0;
  int offset = 0;
  int region = 0;  // contains: the area searched
  int length = 0;  // bytes of value that count (pattern and locale: its length)
  // match and locale: NUL-terminated text; string, istring, contains: bytes;
  // char, short, int: the number (big-endian when read from the data).
  std::array<unsigned char, kMimeValueSize> value{};
  std::uint32_t number = 0;
};

struct MimeType {
  MimeRule* rules = nullptr;  // the top-level list, combined with OR; owned
  // The last rule of the top-level list, kept by the rule parser so that
  // appending a line does not walk the list; set it to none with the rules.
  MimeRule* tail = nullptr;
  std::string super;  // lower case, at most 15 characters
  std::string type;   // lower case, at most 255 characters

  MimeType() = default;
  MimeType(const MimeType&) = delete;
  MimeType& operator=(const MimeType&) = delete;
  ~MimeType();
};

// A conversion from one type to another. No rule file declares one, so the
// database's list stays empty.
struct MimeFilter {
  MimeType* source = nullptr;
  MimeType* destination = nullptr;
  int cost = 0;
  std::string program;
};

struct MimeDatabase {
  // Keyed by the lower-case names, so the order is that of strcasecmp on
  // super-type and then type.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<MimeType>> types;
  std::vector<std::unique_ptr<MimeFilter>> filters;
  // The filters by source type, built on demand; stale once a filter goes.
  std::optional<std::vector<MimeFilter*>> sources;
};

using MimeDatabasePtr = std::unique_ptr<MimeDatabase>;

// Database.
MimeDatabasePtr MimeNewDatabase();
// Loads every "*.types" file of directory into database (a new one when
// none is given); none when the directory cannot be read. filter_directory
// is not used.
MimeDatabasePtr MimeMergeDirectory(MimeDatabasePtr database, const char* directory,
                                   const char* filter_directory);
MimeDatabasePtr MimeLoadDatabase(const char* directory, const char* filter_directory);
void MimeLoadTypesFile(MimeDatabase* database, const char* path);
void MimeFreeDatabase(MimeDatabasePtr database);
MimeType* MimeFirstType(MimeDatabase* database);
MimeType* MimeNextType(MimeDatabase* database, MimeType* type);
int MimeCountTypes(const MimeDatabase* database);
// No file declares filters, so in practice these find none.
MimeFilter* MimeFirstFilter(MimeDatabase* database);
MimeFilter* MimeNextFilter(MimeDatabase* database, MimeFilter* filter);
int MimeCountFilters(const MimeDatabase* database);
// Takes the filter out of the list, frees it and drops the source lookup.
void MimeRemoveFilter(MimeDatabase* database, MimeFilter* filter);

// Types.
MimeType* MimeAddType(MimeDatabase* database, const char* super, const char* type);
MimeType* MimeFindType(MimeDatabase* database, const char* super, const char* type);
int MimeCompareTypes(const MimeType* a, const MimeType* b);
void MimeRemoveType(MimeDatabase* database, MimeType* type);

// Frees a list of rules (from `rules` on, following next) with every child
// list below it; the caller unlinks the list first.
void MimeFreeRules(MimeRule* rules);

// Parses rule text and appends its rules to the type's tree: 0, or -1 when
// an argument is none or the text has an error, in which case the line adds
// nothing.
int MimeParseTypeRules(MimeType* type, const char* text);

// Typing. compressed (when given) tells whether the data is gzip, by its
// magic bytes.
MimeType* MimeTypeOfFile(MimeDatabase* database, const char* path, const char* name,
                         int* compressed);
// The stream is neither closed nor rewound.
MimeType* MimeTypeOfOpenFile(MimeDatabase* database, cups_file_t* file, const char* name,
                             int* compressed);
int MimeMatchPattern(const char* name, const char* pattern);

enum DocumentClass : int {
  kDocPostScript = 0,
  kDocImage = 1,
  kDocText = 2,
  kDocShellScript = 3,
  kDocPerlScript = 4,
  kDocCSource = 5,
  kDocHpgl = 6,
  kDocPdf = 7,
  kDocOther = 8,
};

int MimeTypeToDocClass(const MimeType* type);
// The class of a file by the install directory's rule files.
int FileToDocClass(const char* path);

}  // namespace lumivex
