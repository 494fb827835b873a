#include "runtime/cups_catalogue.h"

#include <cups/language.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/cups_globals.h"
#include "runtime/handles.h"

namespace lumivex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int DigitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  return value < base ? value : -1;
}

// One escape after the backslash at text[at]; moves `at` past it. A NUL
// (which no message can hold) or an unknown escape is none.
std::optional<char> Escape(std::string_view text, size_t& at) {
  if (++at >= text.size()) return std::nullopt;
  char c = text[at++];
  switch (c) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    case '\\':
    case '"':
    case '\'':
    case '?':
      return c;
    default:
      break;
  }
  int base = 8, most = 3, value = 0, digits = 0;
  if (c == 'x') {
    base = 16;
    most = 2;
  } else {
    --at;  // the first octal digit
  }
  while (digits < most && at < text.size() && DigitValue(text[at], base) >= 0)
    value = value * base + DigitValue(text[at++], base), ++digits;
  if (digits == 0 || value == 0 || value > 255) return std::nullopt;
  return static_cast<char>(value);
}

// A quoted string that makes up the rest of the line (blanks may follow);
// none when the line is anything else.
std::optional<std::string> QuotedRest(std::string_view line) {
  if (line.empty() || line[0] != '"') return std::nullopt;
  std::string out;
  size_t at = 1;
  for (;;) {
    if (at >= line.size()) return std::nullopt;  // unterminated
    char c = line[at];
    if (c == '"') break;
    if (c == '\0') return std::nullopt;
    if (c == '\\') {
      std::optional<char> escaped = Escape(line, at);
      if (!escaped) return std::nullopt;
      out += *escaped;
    } else {
      out += c;
      ++at;
    }
  }
  for (++at; at < line.size(); ++at)
    if (!IsBlank(line[at])) return std::nullopt;
  return out;
}

// The entry being read.
struct Entry {
  std::string id, text;
  bool has_id = false, has_text = false;
  bool context = false;  // msgctxt: not a plain lookup
  bool broken = false;
};

enum class Field { kNone, kContext, kId, kText };

}  // namespace

CupsCatalogue CupsCatalogue::Parse(std::string_view text) {
  CupsCatalogue catalogue;
  std::optional<Entry> entry;
  Field field = Field::kNone;
  auto finish = [&] {
    if (entry && !entry->broken && !entry->context && entry->has_text && !entry->id.empty() &&
        !entry->text.empty())
      catalogue.entries_.emplace(std::move(entry->id), std::move(entry->text));
    entry.reset();
    field = Field::kNone;
  };
  auto malformed = [&] {
    if (entry) entry->broken = true;
    field = Field::kNone;
  };

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);

    if (line.empty() || line[0] == '#') {
      finish();
      continue;
    }
    if (line[0] == '"') {
      std::optional<std::string> piece = QuotedRest(line);
      if (!piece || field == Field::kNone) {
        malformed();
        continue;
      }
      if (field == Field::kId) entry->id += *piece;
      if (field == Field::kText) entry->text += *piece;
      continue;
    }

    size_t word = 0;
    while (word < line.size() && !IsBlank(line[word]) && line[word] != '"') ++word;
    std::string_view keyword = line.substr(0, word);
    std::string_view rest = line.substr(word);
    bool separated = !rest.empty() && IsBlank(rest[0]);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    std::optional<std::string> value = separated ? QuotedRest(rest) : std::nullopt;

    if (keyword == "msgctxt") {
      finish();
      entry.emplace();
      entry->context = true;
      if (!value) {
        malformed();
        continue;
      }
      field = Field::kContext;
    } else if (keyword == "msgid") {
      // The msgid of an entry whose context came first belongs to it.
      if (!(entry && entry->context && !entry->has_id)) {
        finish();
        entry.emplace();
      }
      entry->has_id = true;
      if (!value) {
        malformed();
        continue;
      }
      entry->id = std::move(*value);
      field = Field::kId;
    } else if (keyword == "msgstr" && entry && entry->has_id && !entry->has_text && value) {
      entry->has_text = true;
      entry->text = std::move(*value);
      field = Field::kText;
    } else {
      // msgstr out of place, plural forms, anything else.
      malformed();
    }
  }
  finish();
  return catalogue;
}

const std::string* CupsCatalogue::Find(std::string_view message) const {
  auto it = entries_.find(message);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<CupsCatalogue> ReadCupsCatalogue(const std::string& path) {
  // Non-blocking open: a FIFO put in a file's place must not hang us.
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > static_cast<off_t>(kCupsCatalogueMaxBytes))
    return std::nullopt;
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t have = 0;
  // One byte more than the limit shows a file that grew past it.
  for (;;) {
    if (have == text.size()) {
      if (text.size() > kCupsCatalogueMaxBytes) return std::nullopt;
      text.resize(std::min(text.size() + 4096, kCupsCatalogueMaxBytes + 1));
    }
    ssize_t got = read(fd.get(), text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  text.resize(have);
  return CupsCatalogue::Parse(text);
}

std::vector<std::string> CupsCataloguePaths(const std::string& localedir,
                                            const std::string& language) {
  std::vector<std::string> paths;
  if (localedir.empty()) return paths;
  auto add = [&](const std::string& name) {
    paths.push_back(localedir + "/" + name + "/cups_" + name + ".po");
  };
  // Only a plain name goes into a path: no "/", "..", "%" or the like.
  bool plain = !language.empty() && language.size() <= 32;
  for (char c : language)
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '@';
  if (plain && language != "C") {
    add(language);
    std::string part = language.substr(0, language.find('_'));
    if (!part.empty() && part != language && part != "C") add(part);
  }
  add("C");
  return paths;
}

namespace {

struct HeldCatalogue {
  bool taken = false;
  std::optional<CupsCatalogue> catalogue;
};

HeldCatalogue& Held() {
  static HeldCatalogue& held = *new HeldCatalogue;
  return held;
}

}  // namespace

const char* CupsCatalogueText(const char* message) {
  if (!message) return message;
  HeldCatalogue& held = Held();
  if (!held.taken) {
    held.taken = true;
    cups_lang_t* lang = cupsLangDefault();
    std::string language = lang ? lang->language : "";
    for (const std::string& path : CupsCataloguePaths(GetCupsGlobals().localedir, language))
      if ((held.catalogue = ReadCupsCatalogue(path))) break;
  }
  const std::string* translation = held.catalogue ? held.catalogue->Find(message) : nullptr;
  return translation ? translation->c_str() : message;
}

void ForgetCupsCatalogueForTesting() { Held() = HeldCatalogue{}; }

}  // namespace lumivex
