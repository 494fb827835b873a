// Writing printcap files in one fixed layout. The previous content is kept
// under "%s.bak"; the file itself is replaced atomically, so that lpd never
// sees a half-written printcap, and a symbolic link is written through.
// What is written is read back first: a model the format cannot express in
// the syntax in use is refused rather than written as something else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/replace_file.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether the next character written would be escaped by a backslash, as the
// reader of the syntax sees it: BSD looks at the character just before, LPRng
// at the last one that is not white space.
class EscapeTracker {
 public:
  EscapeTracker(const std::string& out, int syntax) : bsd_(syntax == kPrintcapBsdSyntax) {
    for (auto it = out.rbegin(); it != out.rend(); ++it)
      if (bsd_ || !IsSpace(*it)) {
        escaped_ = *it == '\\';
        break;
      }
  }
  void Wrote(char c) {
    if (bsd_ || !IsSpace(c)) escaped_ = c == '\\';
  }
  bool escaped() const { return escaped_; }

 private:
  const bool bsd_;
  bool escaped_ = false;
};

// A line end inside a capability name was read after a backslash; it is
// written after one again. A line that would start, after blanks, with the
// "#" of a numeric value gets a backslash first (the reader skips it), so
// that it does not read as a comment line.
void AppendCapabilityName(std::string& out, const PrintcapCapability& cap, int syntax) {
  const std::string& name = cap.name;
  EscapeTracker tracker(out, syntax);
  auto put = [&](char c) {
    out += c;
    tracker.Wrote(c);
  };
  for (size_t i = 0; i < name.size(); i++) {
    const char c = name[i];
    if (c == '\n' && !tracker.escaped()) put('\\');
    put(c);
    if (c == '\n' && cap.value && (cap.flags & kPrintcapNumeric) &&
        name.find_first_not_of(" \t", i + 1) == std::string::npos)
      put('\\');
  }
}

// A first name that would read as a comment or an include line is written
// after an empty name.
bool NeedsLeadingBar(const PrintcapEntry& e) {
  if (e.names.empty()) return false;
  const std::string& first = e.names.front();
  if (!first.empty() && first[0] == '#') return true;
  return first.compare(0, 7, "include") == 0 && first.size() > 7 &&
         (first[7] == ' ' || first[7] == '\t');
}

void RenderEntry(std::string& out, const PrintcapEntry& e, int syntax) {
  if (NeedsLeadingBar(e)) out += '|';
  for (size_t i = 0; i < e.names.size(); i++) {
    if (i) out += '|';
    out += e.names[i];
  }
  out += ':';
  std::vector<PrintcapEntryComment> comments = e.comments;
  for (auto& c : comments) c.position = std::min(c.position, e.capabilities.size());
  std::stable_sort(comments.begin(), comments.end(),
                   [](const auto& a, const auto& b) { return a.position < b.position; });
  auto comment = comments.begin();
  auto comments_before = [&](size_t position) {
    for (; comment != comments.end() && comment->position <= position; ++comment)
      out += "\\\n#" + comment->text;
  };
  size_t index = 0;
  for (const auto& cap : e.capabilities) {
    comments_before(index++);
    out += "\\\n\t:";
    AppendCapabilityName(out, cap, syntax);
    if (cap.value) {
      out += (cap.flags & kPrintcapNumeric) ? '#' : '=';
      out += *cap.value;
    }
    out += ':';
  }
  comments_before(index);
  out += "\n\n";
}

std::string Render(const PrintcapFile& file, int syntax) {
  std::string out;
  for (const auto& item : file.items) {
    switch (item->kind) {
      case kPrintcapEntryItem:
        RenderEntry(out, *item->entry, syntax);
        break;
      case kPrintcapComment:
        out += '#' + item->text + '\n';
        break;
      case kPrintcapInclude:
        out += "\ninclude " + item->text + "\n\n";
        break;
    }
  }
  return out;
}

// The file's content and, when replacing it keeps its attributes, its mode,
// read through the walk that replacing it takes: a link someone else could
// have placed is refused here already, before the copy is written. A file
// far larger than a printcap is not read (errno EFBIG).
std::optional<std::string> ReadPrevious(const std::string& path, std::optional<mode_t>* mode) {
  bool kept = false;
  Fd fd = OpenFileToReplace(path, &kept);
  if (!fd) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  // Not the mode of a file someone else put there: the copy is root's.
  if (kept) *mode = info.st_mode & 07777;
  std::string text;
  if (!ReadAtMost(fd.get(), printcap_detail::kMaxFileSize, &text)) return std::nullopt;
  return text;
}

bool WriteOne(const PrintcapFile& file, const std::string& text) {
  std::optional<mode_t> old_mode;
  std::optional<std::string> previous = ReadPrevious(file.path, &old_mode);
  if (!previous && errno != ENOENT) {
    std::perror("printcap");
    return false;
  }
  // lpd (LPRng's runs as daemon) must be able to read a file made anew or
  // taken over from someone else, whatever the umask; a file of ours keeps
  // the mode it has, and the copy the mode of the old file.
  const mode_t mode = old_mode.value_or(0644);
  // The previous content is kept before the file changes; without that copy
  // nothing is written.
  if (previous && !ReplaceFileContent(file.path + ".bak", *previous, mode)) {
    std::perror("printcap backup");
    return false;
  }
  if (!ReplaceFileContent(file.path, text, mode)) {
    std::perror("printcap");
    return false;
  }
  return true;
}

}  // namespace

int PrintcapWrite(PrintcapFile* file) {
  // Everything is rendered and checked before anything is written, so that a
  // refusal leaves every file as it was.
  const int syntax = PrintcapGetSyntax();
  struct Planned {
    PrintcapFile* file;
    std::string text;
  };
  std::vector<Planned> plan;
  std::vector<std::pair<dev_t, ino_t>> targets;
  for (PrintcapFile* f = file; f; f = PrintcapNextFile(f)) {
    struct stat info {};
    if (stat(f->path.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) {
        Message(Translate("printcap: %s is not a regular file; it is skipped."), f->path.c_str());
        continue;
      }
      const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
      if (std::find(targets.begin(), targets.end(), id) != targets.end()) {
        Message(
            Translate("printcap: %s is a file written already under another name; it is skipped."),
            f->path.c_str());
        continue;
      }
      targets.push_back(id);
    }
    std::string text = Render(*f, syntax);
    PrintcapFile again;
    printcap_detail::ParseText(text, &again, syntax);
    std::string difference = printcap_detail::Difference(*f, again);
    if (!difference.empty()) {
      Message(
          Translate(
              "printcap: %s is not written: %s cannot be written so that it reads back the same."),
          f->path.c_str(), difference.c_str());
      return 0;
    }
    plan.push_back({f, std::move(text)});
  }
  int written = 0;
  for (const auto& p : plan) {
    if (!WriteOne(*p.file, p.text)) break;
    written++;
  }
  return written;
}

int PrintcapWriteAll() {
  if (PrintcapFile* selected = PrintcapSelectedFirstFile()) return PrintcapWrite(selected);
  return PrintcapWrite(PrintcapEtcFirstFile());
}

}  // namespace lumivex
