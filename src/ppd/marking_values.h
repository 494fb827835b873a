// Values set by option marking: the integer, real and text options and the
// current values of custom parameters.
#pragma once

#include <string_view>

#include "ppd/records.h"

namespace lumivex {

// A real at the start of the text with "." as the decimal point; the process
// locale's decimal separator is accepted too. 0 without digits.
double ReadLocaleReal(std::string_view text, size_t* consumed = nullptr);

// Stores the value of an integer, real or text option (clamped to its range,
// or cut to the text limit without control characters and double quotes).
void SetOptionValue(PpdOption& option, std::string_view value);

// Sets a custom parameter's current value from text, by its type.
void SetCustomParamValue(PpdCustomParam& param, std::string_view value);

}  // namespace lumivex
