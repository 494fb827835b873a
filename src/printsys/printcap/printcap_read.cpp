// Reading printcap files: the BSD layout (continuation lines ending in a
// backslash) and LPRng's (following lines starting, after blanks, with ":"
// or "|").
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"

namespace lumivex {

namespace {

enum State { kBetween = 0, kComment = 1, kNames = 2, kCapabilities = 3, kValue = 4, kInclude = 5 };

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) b++;
  while (e > b && IsSpace(s[e - 1])) e--;
  return s.substr(b, e - b);
}

class Reader {
 public:
  Reader(const std::string& text, PrintcapFile* file, int list_flag,
         const PrintcapNewEntryFn& on_entry, const PrintcapCapabilityFn& on_capability)
      : text_(text), file_(file), list_flag_(list_flag), on_entry_(on_entry),
        on_capability_(on_capability) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      Step(c);
      if (!IsSpace(c)) prev_ = c;
    }
    EndOfInput();
  }

 private:
  // Where the next line that continues the current entry starts: after its
  // blanks, a ":" or "|". Blank lines and comments in between do not end the
  // entry (as LPRng reads it); such comments are kept, after the entry.
  // npos when the entry ends before the line at "at".
  size_t Continuation(size_t at) {
    std::vector<std::string> comments;
    for (size_t line = at; line < text_.size();) {
      size_t p = line;
      while (p < text_.size() && IsBlank(text_[p])) p++;
      if (p >= text_.size()) break;
      size_t end = text_.find('\n', p);
      if (end == std::string::npos) end = text_.size();
      if (text_[p] == '#') {
        comments.push_back(text_.substr(p + 1, end - p - 1));
      } else if (text_[p] == ':' || text_[p] == '|') {
        for (const auto& c : comments) PrintcapAddComment(file_, c.c_str());
        return p;
      } else if (text_[p] != '\n') {
        break;
      }
      line = end + 1;
    }
    return std::string::npos;
  }

  void Step(char c) {
    switch (state_) {
      case kBetween:
        if (c == '#') {
          field_.clear();
          state_ = kComment;
        } else if (!IsSpace(c)) {
          field_.clear();
          state_ = kNames;
          if (c == ':' || c == '|')
            NameChar(c);
          else
            field_ += c;
        }
        break;
      case kComment:
        if (c == '\n') {
          PrintcapAddComment(file_, field_.c_str());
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
        else
          field_ += c;
        break;
    }
  }

  void NameChar(char c) {
    if (c == '|') {
      CompleteName(false);
    } else if (c == ':') {
      CompleteName(true);
      cap_name_.clear();
      state_ = kCapabilities;
    } else if (c == ' ' && !entry_ && field_ == "include") {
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
    } else if (c == '\n' && prev_ != '\\') {
      CompleteBoolean();
      EndOfLine();
    } else if (c == '=' || c == '#') {
      cap_name_ = Trim(cap_name_);
      numeric_ = c == '#';
      field_.clear();
      state_ = kValue;
    } else if (c != '\\') {
      cap_name_ += c;
    }
  }

  void ValueChar(char c) {
    if (c == ':' && prev_ != '\\') {
      CompleteValue();
      state_ = kCapabilities;
    } else if (c == '\n' && prev_ != '\\') {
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
      NewEntry(name.c_str());
      return;
    }
    for (const auto& n : entry_->names)
      if (n == name) return;
    entry_->names.push_back(name);
  }

  void NewEntry(const char* first_name) {
    entry_ = PrintcapNewEntry(file_);
    // Names read from a file are kept as written; the queue layer decides
    // whether they are usable.
    if (first_name) entry_->names.emplace_back(first_name);
    void* data = on_entry_ ? on_entry_(entry_, file_) : nullptr;
    PrintcapSetEntryData(entry_, data);
  }

  void CompleteBoolean() {
    std::string name = Trim(cap_name_);
    cap_name_.clear();
    if (name.empty() || !entry_) return;
    PrintcapAddCapability(entry_, name.c_str(), nullptr, 0);
    if (on_capability_) on_capability_(entry_, name.c_str(), nullptr);
  }

  void CompleteValue() {
    size_t e = field_.size();
    while (e > 0 && IsSpace(field_[e - 1])) e--;
    field_.resize(e);
    if (entry_ && !cap_name_.empty()) {
      PrintcapAddCapability(entry_, cap_name_.c_str(), field_.c_str(), numeric_);
      if (on_capability_) on_capability_(entry_, cap_name_.c_str(), field_.c_str());
    }
    cap_name_.clear();
    field_.clear();
  }

  void FinishInclude() {
    std::string path = field_;
    field_.clear();
    state_ = kBetween;
    PrintcapRead(path.c_str(), list_flag_, on_entry_, on_capability_);
    PrintcapAddInclude(file_, path.c_str());
  }

  void EndEntry() {
    entry_ = nullptr;
    cap_name_.clear();
    field_.clear();
    state_ = kBetween;
  }

  // A last line without its line end is taken as if it had one.
  void EndOfInput() {
    switch (state_) {
      case kComment:
        PrintcapAddComment(file_, field_.c_str());
        break;
      case kNames:
        CompleteName(false);
        break;
      case kCapabilities:
        CompleteBoolean();
        break;
      case kValue:
        CompleteValue();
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
  int list_flag_;
  const PrintcapNewEntryFn& on_entry_;
  const PrintcapCapabilityFn& on_capability_;
  int state_ = kBetween;
  char prev_ = 0;
  PrintcapEntry* entry_ = nullptr;
  std::string field_;
  std::string cap_name_;
  bool numeric_ = false;
};

}  // namespace

void PrintcapRead(const char* path, int list_flag, const PrintcapNewEntryFn& on_entry,
                  const PrintcapCapabilityFn& on_capability) {
  if (!path) return;
  FILE* fp = std::fopen(path, "r");
  if (!fp) {
    std::perror("fopen(printcap)");
    printcap_detail::GetState().read_failed = true;
    return;
  }
  PrintcapFile* file = PrintcapAddFile(path, list_flag);
  if (!file) {  // already read: this also ends include loops
    std::fclose(fp);
    return;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  if (std::ferror(fp)) printcap_detail::GetState().read_failed = true;  // a directory, say
  std::fclose(fp);
  Reader(text, file, list_flag, on_entry, on_capability).Run();
}

}  // namespace lumivex
