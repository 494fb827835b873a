#include "printsys/cups/cups_auth_challenge.h"

#include <strings.h>

namespace lumivex {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTokenChar(char c) { return !IsSpace(c) && c != ',' && c != '=' && c != '"'; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A cursor over the field; every step moves forward, so reading ends.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Skip() { ++pos_; }
  void SkipSpaces() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }
  std::string_view Token() {
    size_t start = pos_;
    while (!AtEnd() && IsTokenChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // At an opening quote: the unescaped content; an unterminated string runs
  // to the end of the field.
  std::string Quoted() {
    std::string value;
    ++pos_;
    while (!AtEnd() && text_[pos_] != '"') {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      value.push_back(text_[pos_++]);
    }
    if (!AtEnd()) ++pos_;
    return value;
  }
  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Walks the field's challenges and parameters: on_scheme(token) for each
// scheme, on_parameter(name, value) for each parameter; either returning
// true stops the walk.
template <typename OnScheme, typename OnParameter>
void Walk(std::string_view field, OnScheme on_scheme, OnParameter on_parameter) {
  Reader reader(field);
  while (!reader.AtEnd()) {
    reader.SkipSpaces();
    if (reader.Peek() == ',') {
      reader.Skip();
      continue;
    }
    size_t before = reader.pos();
    std::string_view token = reader.Token();
    if (token.empty()) {
      // A stray quote or "=": step over it.
      if (reader.Peek() == '"')
        reader.Quoted();
      else
        reader.Skip();
      continue;
    }
    reader.SkipSpaces();
    if (reader.Peek() != '=') {
      // A token not followed by "=" starts a new challenge (a token68 after
      // a scheme is read as the next scheme's name, which does no harm).
      if (on_scheme(token)) return;
      continue;
    }
    reader.Skip();
    reader.SkipSpaces();
    std::string value = reader.Peek() == '"' ? reader.Quoted() : std::string(reader.Token());
    if (on_parameter(token, std::move(value))) return;
    if (reader.pos() == before) reader.Skip();
  }
}

}  // namespace

std::optional<std::string> ChallengeParameter(std::string_view field, std::string_view scheme,
                                              std::string_view name) {
  bool in_wanted = false;
  std::optional<std::string> found;
  Walk(
      field,
      [&](std::string_view token) {
        in_wanted = SameText(token, scheme);
        return false;
      },
      [&](std::string_view parameter, std::string value) {
        if (!in_wanted || !SameText(parameter, name)) return false;
        found = std::move(value);
        return true;
      });
  return found;
}

bool ChallengeOffers(std::string_view field, std::string_view scheme) {
  bool offered = false;
  Walk(
      field, [&](std::string_view token) { return offered = SameText(token, scheme); },
      [](std::string_view, std::string) { return false; });
  return offered;
}

}  // namespace lumivex
