#include "printsys/job_option_words.h"

#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/text.h"

namespace lumivex {

void ReportUnpassableJobOption(const std::string& word, const char* problem) {
  const std::string shown = ControlBytesMasked(word);
  Message(Translate("Job option '%s' cannot be passed on (%s): the job is not printed."),
          shown.c_str(), problem);
}

bool JobOptionWordsPassable(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (const char* problem = OptionWordProblem(word)) {
      ReportUnpassableJobOption(word, problem);
      return false;
    }
  }
  return true;
}

namespace {

// The name of a "name=value" word: a PPD keyword has no "=".
std::string WordName(const std::string& word) { return word.substr(0, word.find('=')); }

}  // namespace

void ReportUnprotectedPassword(const std::vector<std::string>& passwords, const char* problem) {
  if (!passwords.empty()) ReportUnpassableJobOption(WordName(passwords.front()), problem);
}

bool NoPasswordOnCommandLine(const std::vector<std::string>& passwords) {
  ReportUnprotectedPassword(passwords, "a password, which would show on a command line");
  return passwords.empty();
}

bool PasswordWordsPassable(const std::vector<std::string>& passwords) {
  for (const std::string& word : passwords) {
    if (const char* problem = OptionWordProblem(word)) {
      ReportUnpassableJobOption(WordName(word), problem);
      return false;
    }
  }
  return true;
}

std::optional<std::vector<std::string>> LpOptionArguments(const std::vector<std::string>& words) {
  if (!JobOptionWordsPassable(words)) return std::nullopt;
  std::vector<std::string> arguments;
  arguments.reserve(words.size());
  for (const std::string& word : words) arguments.push_back("-o" + word);
  return arguments;
}

}  // namespace lumivex
