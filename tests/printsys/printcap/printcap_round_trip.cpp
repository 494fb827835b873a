// The round-trip property of the printcap model (see printcap_round_trip.h).
#include "printcap_round_trip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "printsys/printcap/printcap.h"

namespace printcap_round_trip {

namespace {

using namespace lumivex;

constexpr size_t kMaxFiles = 8;

std::string FileName(size_t i) {
  std::string name = i == 0 ? "main" : "f";
  if (i) name += std::to_string(i);
  return name;
}

std::vector<std::string> Split(const std::string& input) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < kMaxFiles) {
    size_t at = input.find("\n@@\n", start);
    if (at == std::string::npos) break;
    parts.push_back(input.substr(start, at + 1 - start));
    start = at + 4;
  }
  parts.push_back(input.substr(start));
  return parts;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every text that the reader could take for an include path is a plain name.
bool IncludesStayInsideText(const std::string& input) {
  for (size_t at = input.find("include"); at != std::string::npos;
       at = input.find("include", at + 1)) {
    size_t p = at + 7;
    if (p >= input.size() || !IsBlank(input[p])) continue;
    while (p < input.size() && IsBlank(input[p])) p++;
    size_t end = input.find('\n', p);
    std::string path = input.substr(p, end == std::string::npos ? std::string::npos : end - p);
    while (!path.empty() && isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    // A ".bak" file appears with the first write and would be read only then.
    if (path.empty() || path[0] == '.' || path.find(".bak") != std::string::npos) return false;
    for (char c : path)
      if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// Also with continued lines joined, as the reader joins them ("inclu\\\nde").
bool IncludesStayInside(const std::string& input) {
  if (!IncludesStayInsideText(input)) return false;
  std::string joined;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\\' && i + 1 < input.size() &&
        (input[i + 1] == '\n' || input[i + 1] == '\r')) {
      i += input[i + 1] == '\r' && i + 2 < input.size() && input[i + 2] == '\n' ? 2 : 1;
      continue;
    }
    joined += input[i];
  }
  return joined == input || IncludesStayInsideText(joined);
}

// Appends " <length>:<text>", which no text can imitate.
void Field(std::string& out, const std::string& s) {
  out += ' ';
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

// An unambiguous text of every file of the /etc/printcap list.
std::string Snapshot() {
  std::string out;
  for (PrintcapFile* f = PrintcapListHead(kPrintcapEtcList); f; f = PrintcapNextFile(f)) {
    out += "file";
    Field(out, f->path);
    out += '\n';
    for (const auto& item : f->items) {
      if (item->kind != kPrintcapEntryItem) {
        out += item->kind == kPrintcapComment ? "comment" : "include";
        Field(out, item->text);
        out += '\n';
        continue;
      }
      const PrintcapEntry& e = *item->entry;
      out += "entry";
      for (const auto& n : e.names) Field(out, n);
      out += "\n";
      for (const auto& c : e.capabilities) {
        out += " cap";
        Field(out, c.name);
        if (c.value) {
          out += (c.flags & kPrintcapNumeric) ? " #" : " =";
          Field(out, *c.value);
        }
        out += "\n";
      }
      for (const auto& c : e.comments) {
        out += " note ";
        out += std::to_string(std::min(c.position, e.capabilities.size()));
        Field(out, c.text);
        out += '\n';
      }
    }
  }
  return out;
}

size_t FileCount() {
  size_t n = 0;
  for (PrintcapFile* f = PrintcapListHead(kPrintcapEtcList); f; f = PrintcapNextFile(f)) n++;
  return n;
}

std::string Contents(size_t files) {
  std::string out;
  for (size_t i = 0; i < files; i++) {
    std::ifstream in(FileName(i), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    Field(out, s.str());
  }
  return out;
}

std::string ReadMain(int syntax) {
  PrintcapClear();
  PrintcapSetSyntax(syntax);
  PrintcapRead("main", kPrintcapEtcList, nullptr, nullptr);
  return Snapshot();
}

// Writes what the model holds and reads it back; "" when it came back the same.
std::string WriteAndCompare(int syntax, const char* what, bool may_refuse, size_t parts) {
  const std::string before = Snapshot();
  const size_t files = FileCount();
  const std::string on_disk = Contents(parts);
  const int written = PrintcapWriteAll();
  if (written == 0 && may_refuse) {
    if (Contents(parts) != on_disk) return std::string(what) + ": refused, but files changed";
    return "";
  }
  if (written != static_cast<int>(files))
    return std::string(what) + ": " + std::to_string(written) + " of " + std::to_string(files) +
           " files written";
  const std::string after = ReadMain(syntax);
  if (after != before)
    return std::string(what) + ": read back differently\n" + before + "----\n" + after;
  return "";
}

}  // namespace

std::string Check(const std::string& input, int syntax) {
  if (!IncludesStayInside(input)) return "";
  const std::vector<std::string> parts = Split(input);
  for (size_t i = 0; i < kMaxFiles; i++) {
    unlink(FileName(i).c_str());
    unlink((FileName(i) + ".bak").c_str());
  }
  mkdir("dir", 0755);
  for (size_t i = 0; i < parts.size(); i++)
    std::ofstream(FileName(i), std::ios::binary) << parts[i];

  ReadMain(syntax);
  std::string fault = WriteAndCompare(syntax, "write-back", false, parts.size());
  if (fault.empty()) {
    // An edit: the last entry of the main file moves to its front, with one
    // more capability and name. The result may be refused, never mangled.
    PrintcapFile* main = PrintcapListHead(kPrintcapEtcList);
    PrintcapEntry* last = nullptr;
    for (PrintcapEntry* e = PrintcapFirstEntry(main); e; e = PrintcapNextEntry(e)) last = e;
    if (last) {
      PrintcapMoveEntry(last, main);
      PrintcapAddCapability(last, "xx", "a\\:b", 0);
      PrintcapAddName(last, "added", 1);
      fault = WriteAndCompare(syntax, "edit", true, parts.size());
    }
  }
  PrintcapClear();
  PrintcapSetSyntax(kPrintcapLprngSyntax);
  return fault;
}

}  // namespace printcap_round_trip
