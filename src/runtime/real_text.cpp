#include "runtime/real_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace lumivex {

std::string FormatReal(double value, int digits) {
  if (std::isnan(value)) return "nan";
  char buffer[400];  // the largest double in fixed notation with its digits
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  if (error != std::errc()) return value < 0 ? "-inf" : "inf";
  return std::string(buffer, end);
}

std::string ShortDecimal(double value) {
  std::string text = FormatReal(value, 12);
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

double ReadStoredReal(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Only the number's own characters, with a decimal comma taken as ".".
  std::string number;
  bool point = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if ((c == '.' || c == ',') && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  // An exponent only after digits, and only when digits follow it.
  if (at + 1 < text.size() && (text[at] == 'e' || text[at] == 'E') && number != "." &&
      !number.empty()) {
    size_t digits = at + 1;
    if (text[digits] == '+' || text[digits] == '-') ++digits;
    if (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      number += 'e';
      for (size_t i = at + 1;
           i < text.size() && (i == at + 1 || (text[i] >= '0' && text[i] <= '9')); ++i)
        number += text[i];
    }
  }
  double value = 0.0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range && end != number.data())
    value = number.find("e-") == std::string::npos ? DBL_MAX : 0.0;  // stays finite
  return negative ? -value : value;
}

std::string NormalizeReal(std::string_view text) { return FormatReal(ReadStoredReal(text)); }

}  // namespace lumivex
