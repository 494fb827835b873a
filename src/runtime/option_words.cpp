#include "runtime/option_words.h"

#include <cctype>

namespace lumivex {

namespace {

bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The readers take a bare "noXXX" as XXX=false.
bool ReadsAsNegation(std::string_view bare_name) {
  return bare_name.size() >= 2 && tolower(static_cast<unsigned char>(bare_name[0])) == 'n' &&
         tolower(static_cast<unsigned char>(bare_name[1])) == 'o';
}

void SkipSpace(const char*& p) {
  while (*p && IsSpace(*p)) ++p;
}

std::string QuotedValue(const char*& p) {
  const char quote = *p++;
  std::string value;
  while (*p && *p != quote) {
    if (*p == '\\' && (p[1] == quote || p[1] == '\\')) ++p;
    value += *p++;
  }
  if (*p) ++p;  // the closing quote
  return value;
}

std::string PlainValue(const char*& p) {
  std::string value;
  while (*p && !IsSpace(*p)) {
    if (*p == '\\' && p[1] && IsSpace(p[1])) ++p;
    value += *p++;
  }
  return value;
}

}  // namespace

std::string QuoteOptionValue(std::string_view value) {
  // "=" too, so that a word's first "=" always ends its name.
  bool plain = !value.empty() && value.front() != '{';
  for (char c : value)
    if (c == '\'' || c == '"' || c == '\\' || c == '=' || IsSpace(c)) plain = false;
  if (plain || value.empty()) return std::string(value);
  // The quote the value does not hold, so that only backslashes need escapes.
  char quote = value.find('\'') == std::string_view::npos ? '\'' : '"';
  if (quote == '"' && value.find('"') != std::string_view::npos) quote = '\'';
  std::string quoted(1, quote);
  for (char c : value) {
    if (c == quote || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += quote;
  return quoted;
}

std::string OptionWordText(std::string_view name, std::string_view value) {
  std::string word(name);
  word += '=';
  word += QuoteOptionValue(value);
  return word;
}

std::string BareOptionWord(std::string_view name) {
  std::string word(name.find('=') == std::string_view::npos ? "" : "=");
  word += name;
  return word;
}

std::string OptionWordFor(std::string_view name, const std::optional<std::string>& value) {
  if (value) return OptionWordText(name, *value);
  if (ReadsAsNegation(name)) return OptionWordText(name, "true");
  return BareOptionWord(name);
}

std::optional<OptionWord> ReadOptionWord(const char*& p) {
  SkipSpace(p);
  if (!*p || *p == '=') return std::nullopt;
  const char* name_start = p;
  while (*p && !IsSpace(*p) && *p != '=') ++p;
  OptionWord word{std::string(name_start, p), std::nullopt};
  SkipSpace(p);
  if (*p == '=') {
    ++p;
    word.value = (*p == '\'' || *p == '"') ? QuotedValue(p) : PlainValue(p);
    SkipSpace(p);
  }
  return word;
}

const char* OptionWordProblem(std::string_view word) {
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\0') return "a NUL byte";
    if (byte == '\n' || byte == '\r') return "a line end";
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return "a control character";
  }
  if (word.empty() || IsSpace(word.front())) return "no name";
  const std::string text(word);
  const char* p = text.c_str();
  std::optional<OptionWord> read = ReadOptionWord(p);
  if (!read) return "no name";
  if (*p) return "more than one word";
  if (!read->value && ReadsAsNegation(read->name)) return "a bare name read as another option";
  // Read back, the word must be written the same: a name with "=" in it or
  // a value quoted some other way would come back as another option.
  if ((read->value ? OptionWordText(read->name, *read->value) : read->name) != word)
    return "a form that reads back as another option";
  return nullptr;
}

}  // namespace lumivex
