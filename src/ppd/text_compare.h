// ASCII case-insensitive comparisons used throughout the PPD engine; they do
// not depend on the process locale.
#pragma once

#include <string_view>

namespace lumivex {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Negative, 0 or positive, comparing lowered bytes as unsigned.
int CompareIgnoreCase(std::string_view a, std::string_view b);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Byte order (unsigned), negative, 0 or positive.
int CompareBytes(std::string_view a, std::string_view b);

// CompareIgnoreCase for NUL-terminated texts (the fixed fields of the
// records), without measuring them first: the attribute order compares them
// many times.
int CompareCStringsIgnoreCase(const char* a, const char* b);

// Whether `text` begins with `prefix`. A plain loop, which the compiler
// keeps inline where the parser asks on every line.
constexpr bool HasPrefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

// Whitespace as the C locale knows it: blank, TAB, LF, VT, FF, CR.
constexpr bool IsPpdSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace lumivex
