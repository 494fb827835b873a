// Reals as text with "." as the decimal point whatever the process locale:
// what printers and stored files read back, unlike printf's "%f".
#pragma once

#include <string>

namespace lumivex {

// Fixed notation with exactly `digits` fraction digits (printf's "%.<digits>f"
// in the C locale).
std::string FixedDecimal(double value, int digits);
// Fixed notation with twelve fraction digits, trailing zeros dropped, and no
// point when no fraction digit is left (612, 595.5, 0).
std::string ShortDecimal(double value);

}  // namespace lumivex
