// Number reading for PPD values. Reals always use "." as the decimal point,
// whatever the process locale; each reader continues where the last stopped,
// like the scanf conversions the file format was written for.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// A cursor over a value.
struct NumberScanner {
  std::string_view text;
  size_t pos = 0;

  bool AtEnd() const { return pos >= text.size(); }
  void SkipSpace();
  // Leading whitespace, an optional sign, digits with an optional "." part
  // and exponent. Without digits: false, the cursor unmoved.
  bool Real(double& out);
  // Leading whitespace, an optional sign and decimal digits, clamped to int.
  bool Integer(int& out);
  // Leading whitespace, then up to `max` non-whitespace characters
  // (scanf's "%<max>s"). False when nothing is left.
  bool Word(size_t max, std::string& out);
  // The same, as a view into `text`.
  bool Word(size_t max, std::string_view& out);
  // The exact character next (no whitespace skipped).
  bool Literal(char c);
};

// The real at the start of `text` (0 without digits), "." as decimal point.
double ReadReal(std::string_view text, size_t* consumed = nullptr);
// The base-10 integer at the start of `text` (0 without digits), clamped.
int ReadInteger(std::string_view text);
// A double as float, infinite beyond the float range.
float ToFloat(double value);
// Whether `text` begins (after whitespace) with a base-10 integer.
bool StartsWithInteger(std::string_view text, int& out);

}  // namespace lumivex
