// One word of a job option text ("name=value", "name='a b'" or a bare name):
// the grammar that the writers of option texts (lp and lpr arguments, the
// job options file) and their reader share, so that every word written reads
// back as the option it was written from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

struct OptionWord {
  std::string name;
  std::optional<std::string> value;  // nullopt for a bare name
};

// A value as it stands behind "=": unchanged when it holds nothing special,
// else quoted ('...' or "...", with a backslash before a backslash and
// before a quote of the same kind). lp's option parser reads it back too.
std::string QuoteOptionValue(std::string_view value);

// "name=value" with the value quoted as above.
std::string OptionWordText(std::string_view name, std::string_view value);

// The word of an option without a value: its name. A name with "=" in it
// would read back as name=value: it is written behind an "=", which no
// reader takes as a name and OptionWordProblem refuses.
std::string BareOptionWord(std::string_view name);

// The word of an option as the writers of option texts and lp arguments
// write it: "name=value" whenever there is a value, also an empty or blank
// one ("name=", "name=' '"); the bare name only for an option without one,
// which the readers take as "true". A bare name beginning with "no" would
// read back as the rest of the name set to "false": it gets the "true" a
// bare name stands for.
std::string OptionWordFor(std::string_view name, const std::optional<std::string>& value);

// Reads the word at p, after any white space, and the white space behind it;
// nullopt at the end of the text or at a word that starts with "=". A quoted
// value ends at its closing quote (the rest of the text when there is none);
// inside it a backslash escapes only a backslash or that quote, any other
// stays. A plain value ends at white space that no backslash escapes.
std::optional<OptionWord> ReadOptionWord(const char*& p);

// Why the word cannot travel in an option text and be read back as itself
// (a line end or other control byte, a name with a blank, more than one
// word, a bare name that reads as another option...); nullptr when it can.
const char* OptionWordProblem(std::string_view word);

}  // namespace lumivex
