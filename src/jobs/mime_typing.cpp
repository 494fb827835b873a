// Typing files and streams by the rules of the MIME database, and the
// document class that a type gives.
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/mime.h"
#include "runtime/handles.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr int kWindowSize = 4096;

// The bytes that the rules of one typing call look at: one 4096-byte window
// over the stream, reloaded only when a test needs bytes outside it.
struct Window {
  cups_file_t* file = nullptr;
  long long offset = -1;
  int length = 0;
  unsigned char buffer[kWindowSize];

  // Bytes available from t on, after loading them when needed.
  long long Load(long long t, int n) {
    if (t < 0) return 0;
    n = std::clamp(n, 0, kWindowSize);
    const bool loaded = offset >= 0 && t >= offset;
    // A window shorter than the buffer reached the end of the data.
    const bool covers = loaded && (t + n <= offset + length || length < kWindowSize);
    if (!covers) {
      offset = t;
      length = 0;
      if (cupsFileSeek(file, static_cast<off_t>(t)) < 0) return 0;  // nothing there
      while (length < kWindowSize) {
        ssize_t got = cupsFileRead(file, reinterpret_cast<char*>(buffer) + length,
                                   static_cast<size_t>(kWindowSize - length));
        if (got <= 0) break;  // the library's read gives -1 at the end of the data
        length += static_cast<int>(got);
      }
    }
    return std::max(0LL, offset + length - t);
  }
  const unsigned char* At(long long t) const { return buffer + (t - offset); }
};

bool AllIn(const unsigned char* bytes, long long count, bool high) {
  for (long long i = 0; i < count; ++i) {
    const unsigned char c = bytes[i];
    if (!((c >= 8 && c <= 13) || c == 26 || c == 27 || (c >= 32 && c <= 126) ||
          (high && c >= 128))) {
      return false;
    }
  }
  return true;
}

// The name setlocale(LC_MESSAGES, "") would give, without changing the
// process's locale.
std::string EnvironmentMessageLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (!name) return "C";
  locale_t probe = newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(0));
  if (!probe) return "";
  freelocale(probe);
  return name;
}

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool IsGroup(const MimeRule* rule) {
  return rule->operation == kMimeAnd || rule->operation == kMimeOr;
}

// A test of the name or the data; groups are evaluated by CheckRules.
bool Test(const char* name, Window& window, const MimeRule* rule) {
  const long long t = rule->offset;
  const int length = rule->length;
  switch (rule->operation) {
    case kMimeMatch:
      return name && MimeMatchPattern(name, reinterpret_cast<const char*>(rule->value.data()));
    case kMimeAscii:
    case kMimePrintable: {
      if (length < 0) return false;
      const long long available = window.Load(t, length);
      const long long count = std::min<long long>(length, available);
      return count == 0 || AllIn(window.At(t), count, rule->operation == kMimePrintable);
    }
    case kMimeString:
    case kMimeIstring: {
      if (window.Load(t, length) < length) return false;
      if (length == 0) return true;  // nothing to compare, maybe nothing loaded at t
      if (rule->operation == kMimeString)
        return std::memcmp(window.At(t), rule->value.data(), static_cast<size_t>(length)) == 0;
      return strncasecmp(reinterpret_cast<const char*>(window.At(t)),
                         reinterpret_cast<const char*>(rule->value.data()),
                         static_cast<size_t>(length)) == 0;
    }
    case kMimeChar:
      return window.Load(t, 1) >= 1 && *window.At(t) == rule->number;
    case kMimeShort:
      return window.Load(t, 2) >= 2 && BigEndian(window.At(t), 2) == rule->number;
    case kMimeInt:
      return window.Load(t, 4) >= 4 && BigEndian(window.At(t), 4) == rule->number;
    case kMimeLocale:
      return EnvironmentMessageLocale() == reinterpret_cast<const char*>(rule->value.data());
    case kMimeContains: {
      if (rule->region < length) return false;
      const long long available = window.Load(t, rule->region);
      if (available < length) return false;
      if (length == 0) return true;
      // Every start from which the bytes end within the region, the last one
      // included.
      const long long span = std::min<long long>(rule->region, available);
      for (long long i = 0; i + length <= span; ++i) {
        if (std::memcmp(window.At(t + i), rule->value.data(), static_cast<size_t>(length)) == 0) {
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

// A list combines its rules with the operation of the group holding it;
// the top level is an OR.
bool AllOf(const MimeRule* list) { return list->parent && list->parent->operation == kMimeAnd; }

// A list being walked: the rule reached and how the list combines.
struct Walk {
  const MimeRule* rule;
  bool all;
};

// Evaluates a rule list: each rule's result, negated when inverted, decides
// an OR list when true and an AND list when false; otherwise the list gives
// its last result, and an empty list (so an empty group) gives 0. Groups
// nest as deep as a rule file makes them, so the lists being walked are kept
// in walks rather than on the call stack.
int CheckRules(const char* name, Window& window, const MimeRule* list, std::vector<Walk>& walks) {
  if (!list) return 0;
  walks.assign(1, Walk{list, AllOf(list)});
  int result = 0;
  bool group_done = false;  // result is that of the group the innermost walk is on
  while (true) {
    Walk& walk = walks.back();
    const MimeRule* rule = walk.rule;
    if (!group_done) {
      if (IsGroup(rule) && rule->child) {
        walks.push_back(Walk{rule->child, AllOf(rule->child)});
        continue;
      }
      result = !IsGroup(rule) && Test(name, window, rule) ? 1 : 0;
    }
    group_done = false;
    if (rule->invert) result = !result;
    if ((walk.all ? !result : result) || !rule->next) {
      walks.pop_back();
      if (walks.empty()) return result;
      group_done = true;
    } else {
      walk.rule = rule->next;
    }
  }
}

const char* LastElement(const char* name) {
  if (!name) return nullptr;
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

MimeType* TypeOf(MimeDatabase* database, cups_file_t* file, const char* name) {
  if (!database) return nullptr;
  Window window;
  window.file = file;
  std::vector<Walk> walks;
  for (auto& [key, type] : database->types) {
    if (CheckRules(name, window, type->rules, walks)) return type.get();
  }
  return nullptr;
}

// gzip by its magic bytes: the stream's own compression flag tells only
// whether its last read came from inside a gzip member.
int IsGzip(int fd) {
  unsigned char magic[2];
  return pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// The pattern match from the name's position n and the pattern's position
// p. A star's outcomes are remembered, so that many stars stay cheap.
class PatternMatch {
 public:
  PatternMatch(const char* name, const char* pattern)
      : name_(name),
        pattern_(pattern),
        name_size_(std::strlen(name)),
        pattern_size_(std::strlen(pattern)) {}

  bool From(size_t n, size_t p) {
    while (n < name_size_ && p < pattern_size_) {
      const char c = pattern_[p];
      if (c == '*') {
        // The rest of the pattern from here, or the star takes one more
        // character (never the name's last one, unless the star ends the
        // pattern).
        if (p + 1 == pattern_size_) return true;
        return Star(n, p + 1) || (n + 1 < name_size_ && Star(n + 1, p));
      }
      if (c == '[') {
        const char* close = std::strchr(pattern_ + p + 1, ']');
        if (!close || close == pattern_ + p + 1 ||
            !std::memchr(pattern_ + p + 1, name_[n],
                         static_cast<size_t>(close - pattern_) - p - 1)) {
          return false;
        }
        p = static_cast<size_t>(close - pattern_) + 1;
      } else {
        // A backslash takes the next character literally; a trailing one
        // stands for itself.
        if (c == '\\' && p + 1 < pattern_size_) ++p;
        if (c != '?' && name_[n] != pattern_[p]) return false;
        ++p;
      }
      ++n;
    }
    return n == name_size_ && p == pattern_size_;
  }

 private:
  bool Star(size_t n, size_t p) {
    if (memo_.empty()) memo_.assign((name_size_ + 1) * (pattern_size_ + 1), 0);
    char& known = memo_[n * (pattern_size_ + 1) + p];
    if (known == 0) known = From(n, p) ? 1 : 2;
    return known == 1;
  }

  const char* name_;
  const char* pattern_;
  size_t name_size_;
  size_t pattern_size_;
  std::vector<char> memo_;  // 0 unknown, 1 matches, 2 does not
};

}  // namespace

int MimeMatchPattern(const char* name, const char* pattern) {
  if (!name || !pattern) return 0;
  return PatternMatch(name, pattern).From(0, 0) ? 1 : 0;
}

MimeType* MimeTypeOfFile(MimeDatabase* database, const char* path, const char* name,
                         int* compressed) {
  if (!database || !path) return nullptr;
  CupsFile file(cupsFileOpen(path, "r"));
  if (!file) return nullptr;
  if (compressed) *compressed = IsGzip(cupsFileNumber(file.get()));
  return TypeOf(database, file.get(), LastElement(name ? name : path));
}

MimeType* MimeTypeOfOpenFile(MimeDatabase* database, cups_file_t* file, const char* name,
                             int* compressed) {
  if (!database || !file) return nullptr;
  if (compressed) *compressed = IsGzip(cupsFileNumber(file));
  return TypeOf(database, file, LastElement(name));
}

int MimeTypeToDocClass(const MimeType* type) {
  if (!type) return kDocOther;
  const char* super = type->super.c_str();
  const char* name = type->type.c_str();
  if (strcasecmp(super, "image") == 0) return kDocImage;
  if (strcasecmp(super, "text") == 0) return kDocText;
  if (strcasecmp(super, "application") != 0) return kDocOther;
  struct Entry {
    const char* type;
    int klass;
  };
  static constexpr Entry kClasses[] = {
      {"postscript", kDocPostScript},
      {"x-shell", kDocShellScript},
      {"x-cshell", kDocShellScript},
      {"x-perl", kDocPerlScript},
      {"x-csource", kDocCSource},
      {"hp-hpgl", kDocHpgl},
      {"pdf", kDocPdf},
  };
  for (const Entry& entry : kClasses) {
    if (strcasecmp(name, entry.type) == 0) return entry.klass;
  }
  return kDocOther;
}

int FileToDocClass(const char* path) {
  if (!IsNotBlank(path)) return kDocPostScript;
  const char* install_dir = GetInstallDir();
  MimeDatabasePtr database = MimeMergeDirectory(MimeNewDatabase(), install_dir, install_dir);
  return MimeTypeToDocClass(MimeTypeOfFile(database.get(), path, nullptr, nullptr));
}

}  // namespace lumivex
