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

// Password options ("name=value" words) show by their names alone: a
// message never carries a value.
// Refuses them on a path that would put them on a command line, where every
// local user reads them: reports the first by its name; true when there
// are none.
bool NoPasswordOnCommandLine(const std::vector<std::string>& passwords);
// true when every password word reads back as itself; else reports the
// first that does not by its name.
bool PasswordWordsPassable(const std::vector<std::string>& passwords);
// Refuses them where the only path left would let other users read them
// (the reason says where): reports the first by its name.
void ReportUnprotectedPassword(const std::vector<std::string>& passwords, const char* problem);

// lp's arguments for the words ("-o" with each), or nullopt after the
// report when one cannot be passed on.
std::optional<std::vector<std::string>> LpOptionArguments(const std::vector<std::string>& words);

}  // namespace lumivex
