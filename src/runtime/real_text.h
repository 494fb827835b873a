// Reals as the configuration, option strings and job arguments carry them:
// always "." as the decimal point, whatever the process locale, so that a
// value written under one locale reads back the same under another.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// "%.<digits>f" with "." as the decimal point.
std::string FormatReal(double value, int digits = 6);
// Twelve fraction digits, trailing zeros dropped, and no point when no
// fraction digit is left (612, 595.5, 0).
std::string ShortDecimal(double value);

// The real at the start of the text (after white space, with an optional
// sign); its decimal point may be "." or "," (files written under a locale
// with a decimal comma still read back). 0 without digits; a number beyond
// the range of double reads as the largest one, so it writes back as digits.
double ReadStoredReal(std::string_view text);

// The text of a real in the stored form: FormatReal of what it reads as.
std::string NormalizeReal(std::string_view text);

}  // namespace lumivex
