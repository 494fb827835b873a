// Reading printcap files as the print system in use reads them: the BSD
// layout (continuation lines ending in a backslash) and LPRng's (also
// following lines starting, after blanks, with ":" or "|", with blank lines
// and comment lines inside an entry).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/replace_file.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

// Include chains deeper than this are not followed.
constexpr int kMaxIncludeDepth = 32;

enum State { kBetween = 0, kComment = 1, kNames = 2, kCapabilities = 3, kValue = 4, kInclude = 5 };

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) b++;
  while (e > b && IsSpace(s[e - 1])) e--;
  return s.substr(b, e - b);
}

void CutTrailingSpace(std::string& s) {
  while (!s.empty() && IsSpace(s.back())) s.pop_back();
}

// A value keeps one white space character after a final backslash, which
// would otherwise escape the colon written after it.
void CutValueSpace(std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsSpace(s[e - 1])) e--;
  if (e > 0 && e < s.size() && s[e - 1] == '\\') e++;
  s.resize(e);
}

struct ReadContext {
  int list_flag = kPrintcapEtcList;
  const PrintcapNewEntryFn* on_entry = nullptr;
  const PrintcapCapabilityFn* on_capability = nullptr;
  int depth = 0;
  bool follow_includes = true;
  // Whether nobody but root or this process's user could have written the
  // text being read: only then do its include lines lead anywhere, since
  // every file read may be written back.
  bool text_only_ours = true;
};

void ReadFile(const std::string& path, const ReadContext& context);

class Reader {
 public:
  Reader(const std::string& text, PrintcapFile* file, int syntax, const ReadContext& context)
      : text_(text), file_(file), bsd_(syntax == kPrintcapBsdSyntax), context_(context) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      Step(c);
      last_ = c;
      if (!IsSpace(c)) prev_ = c;
    }
    EndOfInput();
  }

 private:
  // Whether a backslash escapes the character now read: BSD looks at the
  // character just before, LPRng at the last one that is not white space.
  bool Escaped() const { return (bsd_ ? last_ : prev_) == '\\'; }

  // Where the next line that continues the current entry starts: after its
  // blanks, a ":" or "|". Blank lines and comments in between do not end the
  // entry (as LPRng reads it); such comments are kept, after the entry.
  // npos when the entry ends before the line at "at", and always under BSD.
  size_t Continuation(size_t at) {
    if (bsd_) return std::string::npos;
    std::vector<std::string> comments;
    for (size_t line = at; line < text_.size();) {
      size_t p = line;
      while (p < text_.size() && text_[p] != '\n' && IsSpace(text_[p])) p++;
      if (p >= text_.size()) break;
      size_t end = text_.find('\n', p);
      if (end == std::string::npos) end = text_.size();
      if (text_[p] == '#') {
        comments.push_back(text_.substr(p + 1, end - p - 1));
      } else if (text_[p] == ':' || text_[p] == '|') {
        for (auto& c : comments) AddComment(std::move(c));
        return p;
      } else if (text_[p] != '\n') {
        break;
      }
      line = end + 1;
    }
    return std::string::npos;
  }

  // Comment lines after a line that a backslash continues belong to the
  // entry, where they stand; a comment line continues the entry when it ends
  // in a backslash itself.
  void EntryComments() {
    while (entry_ && pos_ < text_.size()) {
      size_t p = pos_;
      while (p < text_.size() && IsBlank(text_[p])) p++;
      if (p >= text_.size() || text_[p] != '#') return;
      size_t end = text_.find('\n', p);
      const bool has_end = end != std::string::npos;
      if (!has_end) end = text_.size();
      std::string text = text_.substr(p + 1, end - p - 1);
      size_t last = text.size();
      if (!bsd_)
        while (last > 0 && IsSpace(text[last - 1])) last--;
      const bool continued = has_end && last > 0 && text[last - 1] == '\\';
      while (!text.empty() && (text.back() == '\\' || (!bsd_ && IsSpace(text.back()))))
        text.pop_back();
      entry_->comments.push_back({entry_->capabilities.size(), std::move(text)});
      if (!continued) {
        pos_ = end;  // its line end is read next and ends the line
        prev_ = '#';
        return;
      }
      pos_ = end + 1;
      prev_ = '\\';
    }
  }

  void Step(char c) {
    switch (state_) {
      case kBetween:
        if (c == '#') {
          field_.clear();
          state_ = kComment;
        } else if (!IsSpace(c)) {
          field_.clear();
          bar_seen_ = false;
          state_ = kNames;
          if (c == ':' || c == '|')
            NameChar(c);
          else
            field_ += c;
        }
        break;
      case kComment:
        if (c == '\n') {
          AddComment(std::move(field_));
          field_.clear();
          state_ = kBetween;
        } else {
          field_ += c;
        }
        break;
      case kNames:
        NameChar(c);
        break;
      case kCapabilities:
        CapabilityChar(c);
        break;
      case kValue:
        ValueChar(c);
        break;
      case kInclude:
        if (c == '\n')
          FinishInclude();
        else if (!field_.empty() || !IsBlank(c))
          field_ += c;
        break;
    }
  }

  void NameChar(char c) {
    if (c == '|') {
      bar_seen_ = true;
      CompleteName(false);
    } else if (c == ':') {
      CompleteName(true);
      cap_name_.clear();
      state_ = kCapabilities;
    } else if (IsBlank(c) && !entry_ && !bar_seen_ && field_ == "include") {
      // "include" is a keyword only as the first word of its line.
      field_.clear();
      state_ = kInclude;
    } else if (c == '\\' && pos_ < text_.size() && text_[pos_] == '\n') {
      pos_++;  // a name list continued with a backslash
      while (pos_ < text_.size() && IsBlank(text_[pos_])) pos_++;
    } else if (c == '\n') {
      size_t next = Continuation(pos_);
      if (next != std::string::npos) {
        pos_ = next;
      } else {
        CompleteName(false);
        EndEntry();
      }
    } else {
      field_ += c;
    }
  }

  void CapabilityChar(char c) {
    if (c == ':') {
      CompleteBoolean();
    } else if (c == '\n' && !Escaped()) {
      CompleteBoolean();
      EndOfLine();
    } else if (c == '\n') {
      cap_name_ += c;
      EntryComments();
    } else if (c == '=' || c == '#') {
      numeric_ = c == '#';
      field_.clear();
      state_ = kValue;
    } else if (c != '\\') {
      cap_name_ += c;
    }
  }

  void ValueChar(char c) {
    if (c == ':' && !Escaped()) {
      CompleteValue();
      state_ = kCapabilities;
    } else if (c == '\n' && !Escaped()) {
      // A value left open at the end of its line ends there.
      CompleteValue();
      state_ = kCapabilities;
      EndOfLine();
    } else {
      field_ += c;
    }
  }

  // After a line of capabilities: go on with the next line when it continues
  // the entry, else the entry is complete.
  void EndOfLine() {
    size_t next = Continuation(pos_);
    if (next == std::string::npos) {
      EndEntry();
      return;
    }
    pos_ = next;
    if (text_[pos_] == '|') {  // more names after capabilities
      pos_++;
      field_.clear();
      state_ = kNames;
    }
  }

  void CompleteName(bool opens_capabilities) {
    std::string name = Trim(field_);
    field_.clear();
    if (name.empty()) {
      // Capabilities without any name still belong to an entry of their own,
      // so that nothing is lost when the file is written again.
      if (opens_capabilities && !entry_) NewEntry(nullptr);
      return;
    }
    if (!entry_) {
      NewEntry(&name);
      return;
    }
    // A set, not a walk of the names: a line of many names stays linear.
    if (!names_.insert(name).second) return;
    entry_->names.push_back(name);
  }

  void NewEntry(const std::string* first_name) {
    entry_ = PrintcapNewEntry(file_);
    names_.clear();
    if (first_name) names_.insert(*first_name);
    // Names read from a file are kept as written; the queue layer decides
    // whether they are usable.
    if (first_name) entry_->names.push_back(*first_name);
    void* data =
        context_.on_entry && *context_.on_entry ? (*context_.on_entry)(entry_, file_) : nullptr;
    PrintcapSetEntryData(entry_, data);
  }

  // Names and values are kept whole, a NUL byte included.
  void AddCapability(const std::string& name, const std::string* value) {
    PrintcapCapability* cap = PrintcapAddCapability(entry_, "", nullptr, value && numeric_);
    cap->name = name;
    if (value) cap->value = *value;
    if (context_.on_capability && *context_.on_capability)
      (*context_.on_capability)(entry_, cap->name.c_str(), value ? cap->value->c_str() : nullptr);
  }

  void CompleteBoolean() {
    std::string name = cap_name_;
    cap_name_.clear();
    CutTrailingSpace(name);
    if (name.empty() || !entry_) return;
    AddCapability(name, nullptr);
  }

  void CompleteValue() {
    CutValueSpace(field_);
    if (entry_ && !cap_name_.empty()) AddCapability(cap_name_, &field_);
    cap_name_.clear();
    field_.clear();
  }

  void AddComment(std::string text) {
    PrintcapItem* item = PrintcapAddItem(file_);
    item->kind = kPrintcapComment;
    item->text = std::move(text);
  }

  void FinishInclude() {
    std::string path = field_;
    field_.clear();
    CutTrailingSpace(path);
    state_ = kBetween;
    if (path.find('\0') != std::string::npos) {
      Message(Translate(
                  "printcap: an include line of %s names a path with a NUL byte; it is not read."),
              file_->path.c_str());
      printcap_detail::GetState().read_failed = true;
    } else if (context_.follow_includes && !context_.text_only_ours) {
      Message(Translate("printcap: %s is not read: the line that includes it, in %s, may have "
                        "been written by another user."),
              path.c_str(), file_->path.c_str());
      printcap_detail::GetState().read_failed = true;
    } else if (context_.follow_includes) {
      ReadContext inner = context_;
      inner.depth++;
      ReadFile(path, inner);
    }
    PrintcapItem* item = PrintcapAddItem(file_);
    item->kind = kPrintcapInclude;
    item->text = path;
  }

  void EndEntry() {
    entry_ = nullptr;
    cap_name_.clear();
    field_.clear();
    state_ = kBetween;
  }

  // A last line without its line end is taken as if it had one; a value that
  // a backslash leaves open is dropped.
  void EndOfInput() {
    switch (state_) {
      case kComment:
        AddComment(std::move(field_));
        field_.clear();
        break;
      case kNames:
        CompleteName(false);
        break;
      case kCapabilities:
        CompleteBoolean();
        break;
      case kValue:
        if (!Escaped()) CompleteValue();
        break;
      case kInclude:
        FinishInclude();
        break;
      default:
        break;
    }
    EndEntry();
  }

  const std::string& text_;
  size_t pos_ = 0;
  PrintcapFile* file_;
  const bool bsd_;
  const ReadContext& context_;
  int state_ = kBetween;
  char prev_ = 0;  // the last character read that is not white space
  char last_ = 0;  // the last character read
  bool bar_seen_ = false;
  PrintcapEntry* entry_ = nullptr;
  std::unordered_set<std::string> names_;  // the current entry's names
  std::string field_;
  std::string cap_name_;
  bool numeric_ = false;
};

bool AlreadyRead(const struct stat& info) {
  auto& s = printcap_detail::GetState();
  for (const auto* list : {&s.selected_files, &s.etc_files})
    for (const auto& f : *list)
      if (f->identified && f->device == info.st_dev && f->inode == info.st_ino) return true;
  return false;
}

// Any file asked for that is not read leaves the list of queues incomplete.
void NoteUnread() { printcap_detail::GetState().read_failed = true; }

void TooLarge(const std::string& path) {
  Message(Translate("printcap: %s is larger than %ld bytes; it is not read."), path.c_str(),
          static_cast<long>(printcap_detail::kMaxFileSize));
  NoteUnread();
}

void ReadFile(const std::string& path, const ReadContext& context) {
  if (context.depth > kMaxIncludeDepth) {
    NoteUnread();
    Message(Translate("printcap: %s is included more than %d levels deep; it is not read."),
            path.c_str(), kMaxIncludeDepth);
    return;
  }
  // Through the walk that writing it back takes (not blocking, so that a
  // FIFO is seen for what it is rather than waited on); whether anybody but
  // root or us could have chosen it or written it decides its includes.
  bool only_ours = false;
  Fd fd = OpenFileToReplace(path, nullptr, &only_ours);
  if (!fd) {
    if (errno == ELOOP || errno == EMLINK)
      Message(Translate("printcap: %s is not read: another user could have put it there."),
              path.c_str());
    else
      std::perror("fopen(printcap)");
    NoteUnread();
    return;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) {
    std::perror("fopen(printcap)");
    NoteUnread();
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    Message(Translate("printcap: %s is not a regular file; it is skipped."), path.c_str());
    NoteUnread();
    return;
  }
  // Already read, under this path or another: this also ends include loops.
  if (AlreadyRead(info)) return;
  std::string text;
  const bool whole = ReadAtMost(fd.get(), printcap_detail::kMaxFileSize, &text);
  fd.reset();
  if (!whole) {
    NoteUnread();
    // Far more than any printcap holds: not taken in part either, as it
    // would be written back so.
    if (errno == EFBIG) {
      TooLarge(path);
      return;
    }
  }
  PrintcapFile* file = PrintcapAddFile(path.c_str(), context.list_flag);
  if (!file) return;
  file->identified = true;
  file->device = info.st_dev;
  file->inode = info.st_ino;
  ReadContext own = context;
  own.text_only_ours = only_ours;
  Reader(text, file, PrintcapGetSyntax(), own).Run();
}

}  // namespace

namespace printcap_detail {

void ParseText(const std::string& text, PrintcapFile* file, int syntax) {
  ReadContext context;
  context.follow_includes = false;
  Reader(text, file, syntax, context).Run();
}

}  // namespace printcap_detail

void PrintcapRead(const char* path, int list_flag, const PrintcapNewEntryFn& on_entry,
                  const PrintcapCapabilityFn& on_capability) {
  if (!path) return;
  ReadContext context;
  context.list_flag = list_flag;
  context.on_entry = &on_entry;
  context.on_capability = &on_capability;
  ReadFile(path, context);
}

}  // namespace lumivex
