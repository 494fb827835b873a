// The printcap file model shared by the LPRng and BSD LPR drivers: every
// file read (with its includes) in file order, entries with names and
// capabilities, comments and include lines, written back in one layout.
#pragma once

#include <sys/types.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

enum PrintcapItemKind {
  kPrintcapComment = 0,
  kPrintcapEntryItem = 1,
  kPrintcapInclude = 2,
};

// Which list a file is read into.
enum PrintcapListFlag {
  kPrintcapEtcList = 0,       // "/etc/printcap" and its includes
  kPrintcapSelectedList = 1,  // the selected file and its includes
};

constexpr unsigned kPrintcapNumeric = 0x1;  // written with "#" instead of "="

// How entries continue from line to line, as the print system in use reads
// its printcap: LPRng goes on past blank lines after a trailing backslash and
// takes lines starting with ":" or "|" as continuations; BSD ends an entry at
// the first line end not directly after a backslash.
enum PrintcapSyntax {
  kPrintcapLprngSyntax = 0,
  kPrintcapBsdSyntax = 1,
};

struct PrintcapFile;
struct PrintcapItem;

struct PrintcapCapability {
  std::string name;
  std::optional<std::string> value;  // none for a boolean capability
  unsigned flags = 0;
};

// A comment line inside a backslash-continued entry, kept where it stood:
// after the first `position` capabilities.
struct PrintcapEntryComment {
  size_t position = 0;
  std::string text;  // after the "#", without the continuing backslash
};

struct PrintcapEntry {
  std::vector<std::string> names;  // the first is the queue name
  PrintcapFile* file = nullptr;
  std::list<PrintcapCapability> capabilities;
  void* data = nullptr;  // the driver's record; never read or freed here
  PrintcapItem* item = nullptr;
  std::vector<PrintcapEntryComment> comments;
};

struct PrintcapItem {
  int kind = kPrintcapComment;
  std::string text;                      // comment text or include path
  std::unique_ptr<PrintcapEntry> entry;  // for an entry item
  // Where the item stands, so that stepping, moving and deleting entries
  // need no walk of the file.
  PrintcapFile* file = nullptr;
  std::list<std::unique_ptr<PrintcapItem>>::iterator self;
};

struct PrintcapFile {
  std::string path;
  std::list<std::unique_ptr<PrintcapItem>> items;
  int entry_count = 0;
  int list = kPrintcapEtcList;
  // The file read, by device and inode: one file is read once whatever the
  // spelling of its path.
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
};

using PrintcapNewEntryFn = std::function<void*(PrintcapEntry*, PrintcapFile*)>;
using PrintcapCapabilityFn =
    std::function<void(PrintcapEntry*, const char* name, const char* value)>;

// Reading and writing.
void PrintcapRead(const char* path, int list_flag, const PrintcapNewEntryFn& on_entry,
                  const PrintcapCapabilityFn& on_capability);
int PrintcapWrite(PrintcapFile* file);
int PrintcapWriteAll();
// The syntax files are read and written in (LPRng's until set).
void PrintcapSetSyntax(int syntax);
int PrintcapGetSyntax();
// Whether a file that PrintcapRead was asked for (an included one too) could
// not be opened or read since the lists were last cleared: the queues read
// are then not the whole list.
bool PrintcapReadFailed();

// Files, lists and paths.
const char* PrintcapSetPath(const char* path);
PrintcapFile* PrintcapSelectFile(const char* path);
const char* PrintcapGetSelectedPath();
PrintcapFile* PrintcapFindFile(const char* path);
PrintcapFile* PrintcapAddFile(const char* path, int list_flag);
std::unique_ptr<PrintcapFile> PrintcapNewFile(const char* path);
void PrintcapClear();
void PrintcapFree();
void PrintcapFreeFiles(PrintcapFile* first);
// First file of the /etc/printcap list and of the selected-file list (the
// file the selection designates, else the list's first file); none when empty.
PrintcapFile* PrintcapEtcFirstFile();
PrintcapFile* PrintcapSelectedFirstFile();
PrintcapFile* PrintcapNextFile(PrintcapFile* file);
// The first file read into a list (kPrintcapEtcList or kPrintcapSelectedList).
PrintcapFile* PrintcapListHead(int list_flag);

// Items and entries.
PrintcapItem* PrintcapAddItem(PrintcapFile* file);
void PrintcapAddComment(PrintcapFile* file, const char* text);
void PrintcapAddInclude(PrintcapFile* file, const char* path);
PrintcapEntry* PrintcapNewEntry(PrintcapFile* file);
int PrintcapEntryCount(const PrintcapFile* file);
PrintcapEntry* PrintcapFirstEntry(PrintcapFile* file);
PrintcapEntry* PrintcapNextEntry(PrintcapEntry* entry);
PrintcapEntry* PrintcapFindEntryByName(PrintcapFile* file, const char* name);
PrintcapFile* PrintcapEntryFile(const PrintcapEntry* entry);
int PrintcapItemType(const PrintcapItem* item);
void PrintcapSetEntryData(PrintcapEntry* entry, void* data);
void* PrintcapGetEntryData(const PrintcapEntry* entry);
void PrintcapMoveEntry(PrintcapEntry* entry, PrintcapFile* target);
void PrintcapDeleteEntry(PrintcapEntry* entry);
void PrintcapFreeEntry(std::unique_ptr<PrintcapEntry> entry);

// Counts the edits of entry names made through the operations below (not
// the reader's own), so that a name index can tell when it is stale.
unsigned long PrintcapNameEdits();

// Names and capabilities.
bool PrintcapValidName(const char* name);
int PrintcapAddName(PrintcapEntry* entry, const char* name, int in_front);
int PrintcapRemoveName(PrintcapEntry* entry, const char* name);
int PrintcapRenameName(PrintcapEntry* entry, const char* old_name, const char* new_name);
int PrintcapMoveName(PrintcapEntry* entry, const char* name, PrintcapEntry* other);
int PrintcapNameCount(const PrintcapEntry* entry);
const char* PrintcapFirstName(const PrintcapEntry* entry);
PrintcapCapability* PrintcapAddCapability(PrintcapEntry* entry, const char* name, const char* value,
                                          int numeric);
PrintcapCapability* PrintcapFindCapability(PrintcapEntry* entry, const char* name);
PrintcapCapability* PrintcapFirstCapability(PrintcapEntry* entry);
void PrintcapFreeCapabilities(PrintcapEntry* entry);

}  // namespace lumivex
