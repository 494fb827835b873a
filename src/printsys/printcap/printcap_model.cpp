// Files, items, entries, names and capabilities of the printcap model.
#include <algorithm>
#include <cstring>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"
#include "runtime/messages.h"

namespace lumivex {

namespace printcap_detail {

State& GetState() {
  static State state;
  return state;
}

FileList& ListOf(const PrintcapFile* file) {
  State& s = GetState();
  return file->list == kPrintcapSelectedList ? s.selected_files : s.etc_files;
}

}  // namespace printcap_detail

using printcap_detail::FileList;
using printcap_detail::GetState;
using printcap_detail::ListOf;

namespace {

PrintcapFile* FindIn(FileList& list, const char* path) {
  for (auto& f : list)
    if (f->path == path) return f.get();
  return nullptr;
}

FileList::iterator Locate(FileList& list, const PrintcapFile* file) {
  return std::find_if(list.begin(), list.end(), [file](const auto& f) { return f.get() == file; });
}

using ItemList = std::list<std::unique_ptr<PrintcapItem>>;

ItemList::iterator LocateItem(PrintcapFile* file, const PrintcapItem* item) {
  return item && item->file == file ? item->self : file->items.end();
}

unsigned long g_name_edits = 0;

void InvalidName() { Message("%s", Translate("Invalid characters in queue name.")); }

}  // namespace

void PrintcapSetSyntax(int syntax) {
  GetState().syntax = syntax == kPrintcapBsdSyntax ? kPrintcapBsdSyntax : kPrintcapLprngSyntax;
}

int PrintcapGetSyntax() { return GetState().syntax; }

const char* PrintcapSetPath(const char* path) {
  auto& s = GetState();
  s.main_path = path ? path : "/etc/printcap";
  if (!s.selected_path) PrintcapSelectFile(s.main_path->c_str());
  return s.main_path->c_str();
}

PrintcapFile* PrintcapSelectFile(const char* path) {
  auto& s = GetState();
  s.selected_path = path;
  s.designated = PrintcapFindFile(path);
  return s.designated;
}

const char* PrintcapGetSelectedPath() {
  auto& s = GetState();
  return s.selected_path ? s.selected_path->c_str() : nullptr;
}

PrintcapFile* PrintcapFindFile(const char* path) {
  if (!path) return nullptr;
  auto& s = GetState();
  if (PrintcapFile* f = FindIn(s.selected_files, path)) return f;
  return FindIn(s.etc_files, path);
}

std::unique_ptr<PrintcapFile> PrintcapNewFile(const char* path) {
  auto file = std::make_unique<PrintcapFile>();
  file->path = path;
  return file;
}

PrintcapFile* PrintcapAddFile(const char* path, int list_flag) {
  if (PrintcapFindFile(path)) return nullptr;
  auto file = PrintcapNewFile(path);
  file->list = list_flag == kPrintcapSelectedList ? kPrintcapSelectedList : kPrintcapEtcList;
  FileList& list = ListOf(file.get());
  list.push_back(std::move(file));
  return list.back().get();
}

PrintcapFile* PrintcapEtcFirstFile() {
  auto& s = GetState();
  return s.etc_files.empty() ? nullptr : s.etc_files.front().get();
}

PrintcapFile* PrintcapSelectedFirstFile() {
  auto& s = GetState();
  if (s.designated) return s.designated;
  return s.selected_files.empty() ? nullptr : s.selected_files.front().get();
}

PrintcapFile* PrintcapListHead(int list_flag) {
  auto& s = GetState();
  FileList& list = list_flag == kPrintcapSelectedList ? s.selected_files : s.etc_files;
  return list.empty() ? nullptr : list.front().get();
}

PrintcapFile* PrintcapNextFile(PrintcapFile* file) {
  if (!file) return nullptr;
  FileList& list = ListOf(file);
  auto it = Locate(list, file);
  if (it == list.end() || ++it == list.end()) return nullptr;
  return it->get();
}

void PrintcapFreeFiles(PrintcapFile* first) {
  if (!first) return;
  auto& s = GetState();
  FileList& list = ListOf(first);
  auto it = Locate(list, first);
  for (auto i = it; i != list.end(); ++i)
    if (i->get() == s.designated) s.designated = nullptr;
  list.erase(it, list.end());
}

void PrintcapClear() {
  auto& s = GetState();
  // Each file lives in exactly one list, so each is released once even when
  // the selection designates a file of the /etc/printcap list.
  s.designated = nullptr;
  s.selected_files.clear();
  s.etc_files.clear();
  s.read_failed = false;
}

bool PrintcapReadFailed() { return GetState().read_failed; }

void PrintcapFree() {
  PrintcapClear();
  GetState().main_path.reset();
}

PrintcapItem* PrintcapAddItem(PrintcapFile* file) {
  file->items.push_back(std::make_unique<PrintcapItem>());
  PrintcapItem* item = file->items.back().get();
  item->file = file;
  item->self = std::prev(file->items.end());
  return item;
}

void PrintcapAddComment(PrintcapFile* file, const char* text) {
  PrintcapItem* item = PrintcapAddItem(file);
  item->kind = kPrintcapComment;
  item->text = text;
}

void PrintcapAddInclude(PrintcapFile* file, const char* path) {
  PrintcapItem* item = PrintcapAddItem(file);
  item->kind = kPrintcapInclude;
  item->text = path;
}

PrintcapEntry* PrintcapNewEntry(PrintcapFile* file) {
  PrintcapItem* item = PrintcapAddItem(file);
  item->kind = kPrintcapEntryItem;
  item->entry = std::make_unique<PrintcapEntry>();
  item->entry->file = file;
  item->entry->item = item;
  file->entry_count++;
  return item->entry.get();
}

int PrintcapEntryCount(const PrintcapFile* file) { return file ? file->entry_count : 0; }

PrintcapEntry* PrintcapFirstEntry(PrintcapFile* file) {
  if (!file) return nullptr;
  for (auto& item : file->items)
    if (item->kind == kPrintcapEntryItem) return item->entry.get();
  return nullptr;
}

PrintcapEntry* PrintcapNextEntry(PrintcapEntry* entry) {
  if (!entry || !entry->file) return nullptr;
  auto it = LocateItem(entry->file, entry->item);
  if (it == entry->file->items.end()) return nullptr;
  for (++it; it != entry->file->items.end(); ++it)
    if ((*it)->kind == kPrintcapEntryItem) return (*it)->entry.get();
  return nullptr;
}

PrintcapEntry* PrintcapFindEntryByName(PrintcapFile* file, const char* name) {
  for (PrintcapEntry* e = PrintcapFirstEntry(file); e; e = PrintcapNextEntry(e))
    for (const auto& n : e->names)
      if (n == name) return e;
  return nullptr;
}

PrintcapFile* PrintcapEntryFile(const PrintcapEntry* entry) {
  return entry ? entry->file : nullptr;
}

int PrintcapItemType(const PrintcapItem* item) { return item->kind; }

void PrintcapSetEntryData(PrintcapEntry* entry, void* data) {
  if (entry) entry->data = data;
}

void* PrintcapGetEntryData(const PrintcapEntry* entry) { return entry ? entry->data : nullptr; }

void PrintcapMoveEntry(PrintcapEntry* entry, PrintcapFile* target) {
  if (!entry || !entry->file || !target) return;
  PrintcapFile* source = entry->file;
  auto it = LocateItem(source, entry->item);
  if (it == source->items.end()) return;
  target->items.splice(target->items.begin(), source->items, it);
  entry->item->file = target;
  source->entry_count--;
  target->entry_count++;
  entry->file = target;
}

void PrintcapDeleteEntry(PrintcapEntry* entry) {
  if (!entry) return;
  PrintcapFile* file = entry->file;
  if (file) {
    auto it = LocateItem(file, entry->item);
    if (it != file->items.end()) {
      std::unique_ptr<PrintcapEntry> owned = std::move((*it)->entry);
      file->items.erase(it);
      file->entry_count--;
      PrintcapFreeEntry(std::move(owned));
    }
  }
}

void PrintcapFreeEntry(std::unique_ptr<PrintcapEntry> entry) { entry.reset(); }

unsigned long PrintcapNameEdits() { return g_name_edits; }

bool PrintcapValidName(const char* name) {
  // An empty name could be neither written nor read back.
  if (!name || !*name) return false;
  return std::strpbrk(name, "|*:\\#") == nullptr;
}

int PrintcapAddName(PrintcapEntry* entry, const char* name, int in_front) {
  if (!entry) return 0;
  if (!PrintcapValidName(name)) {
    InvalidName();
    return 0;
  }
  auto& names = entry->names;
  if (std::find(names.begin(), names.end(), name) != names.end()) return 1;
  if (in_front && !names.empty())
    names.insert(names.begin(), name);
  else
    names.emplace_back(name);
  ++g_name_edits;
  return 1;
}

int PrintcapRemoveName(PrintcapEntry* entry, const char* name) {
  if (!entry || !name) return 0;
  auto& names = entry->names;
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return 0;
  names.erase(it);
  ++g_name_edits;
  return 1;
}

int PrintcapRenameName(PrintcapEntry* entry, const char* old_name, const char* new_name) {
  if (!PrintcapValidName(new_name)) {
    InvalidName();
    return 0;
  }
  if (!entry || !old_name) return 0;
  auto it = std::find(entry->names.begin(), entry->names.end(), old_name);
  if (it == entry->names.end()) return 0;
  *it = new_name;
  ++g_name_edits;
  return 1;
}

int PrintcapMoveName(PrintcapEntry* entry, const char* name, PrintcapEntry* other) {
  if (!entry || !other || !name) return 0;
  auto it = std::find(entry->names.begin(), entry->names.end(), name);
  if (it == entry->names.end()) return 0;
  std::string moved = std::move(*it);
  entry->names.erase(it);
  other->names.push_back(std::move(moved));
  ++g_name_edits;
  return 1;
}

int PrintcapNameCount(const PrintcapEntry* entry) {
  return entry ? static_cast<int>(entry->names.size()) : 0;
}

const char* PrintcapFirstName(const PrintcapEntry* entry) {
  if (!entry || entry->names.empty()) return nullptr;
  return entry->names.front().c_str();
}

PrintcapCapability* PrintcapAddCapability(PrintcapEntry* entry, const char* name, const char* value,
                                          int numeric) {
  if (!entry || !name) return nullptr;
  PrintcapCapability cap;
  cap.name = name;
  if (value) cap.value = value;
  cap.flags = numeric ? kPrintcapNumeric : 0;
  entry->capabilities.push_back(std::move(cap));
  return &entry->capabilities.back();
}

PrintcapCapability* PrintcapFindCapability(PrintcapEntry* entry, const char* name) {
  if (!entry || !name) return nullptr;
  for (auto& cap : entry->capabilities)
    if (cap.name == name) return &cap;
  return nullptr;
}

PrintcapCapability* PrintcapFirstCapability(PrintcapEntry* entry) {
  if (!entry || entry->capabilities.empty()) return nullptr;
  return &entry->capabilities.front();
}

void PrintcapFreeCapabilities(PrintcapEntry* entry) {
  if (entry) entry->capabilities.clear();
}

}  // namespace lumivex
