// Bounded text fields of the PPD records: a name or display text that never
// grows past its width. Cuts fall on a UTF-8 character boundary so a stored
// display text is always valid UTF-8 when its source was.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace lumivex {

// Length of the longest prefix of `text` that holds at most `limit` bytes and
// does not end inside a UTF-8 sequence.
size_t Utf8CutLength(std::string_view text, size_t limit);

template <size_t MaxLength>
class FixedText {
 public:
  static constexpr size_t kMaxLength = MaxLength;

  FixedText() = default;
  FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit on purpose
  FixedText(const char* text) {
    assign(text ? std::string_view(text) : std::string_view());
  }  // NOLINT

  FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  FixedText& operator=(const char* text) {
    assign(text ? std::string_view(text) : std::string_view());
    return *this;
  }

  void assign(std::string_view text) {
    // Stop at an embedded NUL: the field is a C text.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t length = Utf8CutLength(text, MaxLength);
    // May be a part of itself; an empty view may have no data at all.
    if (length > 0) std::memmove(data_, text.data(), length);
    std::memset(data_ + length, 0, sizeof(data_) - length);
  }
  void clear() { std::memset(data_, 0, sizeof(data_)); }

  // Byte order of the two texts (as CompareBytes): negative, 0 or positive.
  // Every byte after the text is zero, so the whole arrays compare the same
  // way as the texts, without measuring them first.
  int compare(const FixedText& other) const {
    return std::memcmp(data_, other.data_, sizeof(data_));
  }

  const char* c_str() const { return data_; }
  std::string_view view() const { return data_; }
  std::string str() const { return data_; }
  bool empty() const { return data_[0] == '\0'; }
  size_t size() const { return std::strlen(data_); }

  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  char data_[MaxLength + 1] = {};
};

}  // namespace lumivex
