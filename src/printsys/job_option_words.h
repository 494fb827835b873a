// The check every submission path makes on the option words it hands on:
// a word that would not read back as the option it was written from stops
// the job with a message, instead of reaching the printer as other options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivex {

// Reports a word that cannot be passed on, and why.
void ReportUnpassableJobOption(const std::string& word, const char* problem);

// true when every word reads back as itself; else reports the first one
// that does not.
bool JobOptionWordsPassable(const std::vector<std::string>& words);

// lp's arguments for the words ("-o" with each), or nullopt after the
// report when one cannot be passed on.
std::optional<std::vector<std::string>> LpOptionArguments(const std::vector<std::string>& words);

}  // namespace lumivex
