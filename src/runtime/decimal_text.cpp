#include "runtime/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lumivex {

std::string FixedDecimal(double value, int digits) {
  if (!std::isfinite(value)) {
    // Only the sign and the word differ between the locales here.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
  }
  // The largest double has 309 integer digits.
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string ShortDecimal(double value) {
  std::string text = FixedDecimal(value, 12);
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace lumivex
