#include "ppd/marking_values.h"

#include <clocale>
#include <cstring>
#include <string>

#include "ppd/numbers.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

template <typename T>
T Clamp(T value, T minimum, T maximum) {
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

// What a printer may receive inside PostScript or PJL strings: no control
// characters and no double quotes.
std::string CleanText(std::string_view value) {
  std::string clean;
  clean.reserve(value.size());
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"') continue;
    clean.push_back(c);
  }
  return clean;
}

float PointsPerUnit(std::string_view unit) {
  if (EqualsIgnoreCase(unit, "cm")) return 72.0f / 2.54f;
  if (EqualsIgnoreCase(unit, "mm")) return 72.0f / 25.4f;
  if (EqualsIgnoreCase(unit, "m")) return 72.0f / 0.0254f;
  if (EqualsIgnoreCase(unit, "in")) return 72.0f;
  if (EqualsIgnoreCase(unit, "ft")) return 864.0f;
  return 1.0f;
}

}  // namespace

double ReadLocaleReal(std::string_view text, size_t* consumed) {
  size_t used = 0;
  double value = ReadReal(text, &used);
  const char* separator = localeconv()->decimal_point;
  if (separator && *separator && std::strcmp(separator, ".") != 0) {
    // Where reading with "." stopped at the locale's separator, read again
    // with that separator taken as ".".
    size_t at = used;
    if (used == 0) {
      while (at < text.size() && IsPpdSpace(text[at])) ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    }
    std::string_view read = text.substr(0, used);
    if (read.find_first_of(".eE") == std::string_view::npos &&
        text.substr(at).starts_with(separator)) {
      size_t width = std::strlen(separator);
      std::string copy(text.substr(0, at));
      copy += '.';
      copy += text.substr(at + width);
      size_t again = 0;
      double other = ReadReal(copy, &again);
      if (again > at + 1) {
        value = other;
        used = again + width - 1;
      }
    }
  }
  if (consumed) *consumed = used;
  return value;
}

void SetOptionValue(PpdOption& option, std::string_view value) {
  switch (option.ui) {
    case kPpdUiInteger:
      option.value.integer =
          Clamp(ReadInteger(value), option.minimum.integer, option.maximum.integer);
      break;
    case kPpdUiReal:
      option.value.real =
          Clamp(ToFloat(ReadLocaleReal(value)), option.minimum.real, option.maximum.real);
      break;
    case kPpdUiText:
      option.text_value = CleanText(value);
      break;
    default:
      break;
  }
}

void SetCustomParamValue(PpdCustomParam& param, std::string_view value) {
  switch (param.type) {
    case kPpdCustomInt:
      param.current.integer = ReadInteger(value);
      break;
    case kPpdCustomCurve:
    case kPpdCustomInvCurve:
    case kPpdCustomReal:
      param.current.real = ToFloat(ReadLocaleReal(value));
      break;
    case kPpdCustomPoints: {
      size_t used = 0;
      float points = ToFloat(ReadLocaleReal(value, &used));
      param.current.real = points * PointsPerUnit(value.substr(used));
      break;
    }
    case kPpdCustomPasscode:
    case kPpdCustomPassword:
    case kPpdCustomString:
      param.current_text = std::string(value);
      break;
    default:
      break;
  }
}

}  // namespace lumivex
