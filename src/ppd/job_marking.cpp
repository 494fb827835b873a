#include "ppd/job_marking.h"

#include <string>
#include <string_view>

#include "ppd/job_marking_rules.h"
#include "ppd/marking.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

// A word of at most the width of a PPD name, up to white space.
std::string_view TakeWord(std::string_view& text) {
  size_t length = 0;
  while (length < text.size() && length < kPpdMaxName && !IsPpdSpace(text[length])) ++length;
  std::string_view word = text.substr(0, length);
  text.remove_prefix(length);
  return word;
}

void SkipSpace(std::string_view& text) {
  while (!text.empty() && IsPpdSpace(text.front())) text.remove_prefix(1);
}

}  // namespace

int PpdMarkOptions(PpdFile* ppd, int count, cups_option_t* options) {
  if (!ppd || count <= 0 || !options) return 0;
  ChosenValue given = [count, options](const char* name) -> const char* {
    return cupsGetOption(name, count, options);
  };
  bool result = false;
  for (int i = 0; i < count; ++i) {
    const char* name = options[i].name;
    const char* value = options[i].value;
    if (!name) continue;
    if (EqualsIgnoreCase(name, "media"))
      result |= MarkMediaRule(ppd, value, given);
    else if (EqualsIgnoreCase(name, "sides"))
      result |= MarkSidesRule(ppd, value, given);
    else if (EqualsIgnoreCase(name, "resolution") || EqualsIgnoreCase(name, "printer-resolution"))
      result |= MarkResolutionRule(ppd, value);
    else if (EqualsIgnoreCase(name, "output-bin"))
      result |= MarkOutputBinRule(ppd, value, given);
    else if (EqualsIgnoreCase(name, "multiple-document-handling"))
      result |= MarkDocumentHandlingRule(ppd, value, given);
    else if (EqualsIgnoreCase(name, "finishings"))
      result |= MarkFinishingsRule(ppd, value, false);
    else if (EqualsIgnoreCase(name, "mirror"))
      result |= MarkMirrorRule(ppd, value);
    else
      result |= PpdMarkOption(ppd, name, value) > 0;
  }
  return result ? 1 : 0;
}

int PpdMarkChoices(PpdFile* ppd, const char* text) {
  if (!ppd || !text) return 0;
  bool result = false;
  std::string_view rest(text);
  for (;;) {
    SkipSpace(rest);
    if (rest.empty() || rest.front() != '*') break;
    rest.remove_prefix(1);
    std::string option(TakeWord(rest));
    if (option.empty()) break;
    SkipSpace(rest);
    if (rest.empty()) break;
    std::string choice(TakeWord(rest));
    result |= PpdMarkOption(ppd, option.c_str(), choice.c_str()) > 0;
  }
  return result ? 1 : 0;
}

}  // namespace lumivex
