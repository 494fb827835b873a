#include "ppd/numbers.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

#include "ppd/text_compare.h"

namespace lumivex {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// IsPpdSpace in one lookup, for the word loops.
constexpr std::array<bool, 256> kSpaceBytes = [] {
  std::array<bool, 256> space{};
  for (int c = 0; c < 256; ++c) space[c] = IsPpdSpace(static_cast<char>(c));
  return space;
}();

bool IsSpaceByte(char c) { return kSpaceBytes[static_cast<unsigned char>(c)]; }

}  // namespace

void NumberScanner::SkipSpace() {
  size_t p = pos;
  while (p < text.size() && IsPpdSpace(text[p])) ++p;
  pos = p;
}

bool NumberScanner::Real(double& out) {
  size_t start = pos;
  SkipSpace();
  size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  size_t number = p;
  size_t digits = 0;
  while (p < text.size() && IsDigit(text[p])) ++p, ++digits;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && IsDigit(text[p])) ++p, ++digits;
  }
  if (digits == 0) {
    pos = start;
    return false;
  }
  // An exponent counts only when digits follow it.
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    size_t e = p + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      p = e;
    }
  }
  double value = 0.0;
  auto result =
      std::from_chars(text.data() + number, text.data() + p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond a double: saturate the way strtod does.
    std::string_view written = text.substr(number, p - number);
    size_t e = written.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < written.size() && written[e + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  out = negative ? -value : value;
  pos = p;
  return true;
}

bool NumberScanner::Integer(int& out) {
  size_t start = pos;
  SkipSpace();
  size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !IsDigit(text[p])) {
    pos = start;
    return false;
  }
  long long value = 0;
  while (p < text.size() && IsDigit(text[p])) {
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[p] - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  out = static_cast<int>(value);
  pos = p;
  return true;
}

bool NumberScanner::Word(size_t max, std::string_view& out) {
  // Plain pointers: the constraint lines ask for four words each, and the
  // loops then need no bounds checks or reloads through `this`.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin + pos;
  while (start < end && IsSpaceByte(*start)) ++start;
  pos = static_cast<size_t>(start - begin);
  if (start == end) return false;
  const char* const limit = start + std::min(max, static_cast<size_t>(end - start));
  const char* stop = start;
  while (stop < limit && !IsSpaceByte(*stop)) ++stop;
  out = std::string_view(start, static_cast<size_t>(stop - start));
  pos = static_cast<size_t>(stop - begin);
  return true;
}

bool NumberScanner::Word(size_t max, std::string& out) {
  std::string_view word;
  if (!Word(max, word)) return false;
  out.assign(word);
  return true;
}

bool NumberScanner::Literal(char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

double ReadReal(std::string_view text, size_t* consumed) {
  NumberScanner scan{text};
  double value = 0.0;
  if (!scan.Real(value)) value = 0.0;
  if (consumed) *consumed = scan.pos;
  return value;
}

int ReadInteger(std::string_view text) {
  int value = 0;
  NumberScanner scan{text};
  return scan.Integer(value) ? value : 0;
}

float ToFloat(double value) {
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(value);
}

bool StartsWithInteger(std::string_view text, int& out) {
  NumberScanner scan{text};
  return scan.Integer(out);
}

}  // namespace lumivex
