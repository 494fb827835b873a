// UIConstraints and NonUIConstraints lines.
#include <array>
#include <string_view>

#include "ppd/numbers.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

bool StartsWithStar(std::string_view word) { return !word.empty() && word.front() == '*'; }

// Drops the leading "*" of an option word; false when it has none.
bool TakeOption(std::string_view& word) {
  if (!StartsWithStar(word)) return false;
  word.remove_prefix(1);
  return true;
}

bool IsSlotOption(std::string_view option) {
  return EqualsIgnoreCase(option, "InputSlot") || EqualsIgnoreCase(option, "ManualFeed");
}

// "CustomFoo True" is the custom choice of Foo.
void RewriteCustom(std::string_view& option, std::string_view& choice) {
  if (StartsWithIgnoreCase(option, "Custom") && EqualsIgnoreCase(choice, "True")) {
    option.remove_prefix(6);
    choice = "Custom";
  }
}

// The part of a word that a name field keeps: up to a NUL (no word is
// longer than a field).
std::string_view AsName(std::string_view word) { return word.substr(0, word.find('\0')); }

void AddConstraint(PpdFile* ppd, std::string_view option1, std::string_view choice1,
                   std::string_view option2, std::string_view choice2) {
  PpdConstraint& constraint = ppd->constraints.emplace_back();
  constraint.option1 = option1;
  constraint.choice1 = choice1;
  constraint.option2 = option2;
  constraint.choice2 = choice2;
}

}  // namespace

bool HandleConstraint(PpdParser& parser, PpdLine& line) {
  const bool strict = parser.strict;
  auto fail = [] {
    PpdSetStatus(kPpdBadUiConstraints);
    return false;
  };
  // Views into the value, which the line keeps until the parse moves on.
  std::array<std::string_view, 4> words;  // option 1, choice 1, option 2, choice 2
  NumberScanner scan{*line.value};
  size_t count = 0;
  while (count < words.size() && scan.Word(kPpdMaxName, words[count])) ++count;
  if (count < 2) return fail();
  if (strict) {
    for (size_t i = 0; i < count; ++i) {
      if (words[i] == "*") return fail();
    }
  }
  std::string_view& option1 = words[0];
  std::string_view& choice1 = words[1];
  std::string_view& option2 = words[2];
  std::string_view& choice2 = words[3];
  if (!TakeOption(option1) && strict) return fail();
  switch (count) {
    case 2:
      if (TakeOption(choice1)) {
        option2 = choice1;
      } else if (strict) {
        return fail();
      }
      choice1 = {};
      break;
    case 3:
      if (TakeOption(choice1)) {
        if (strict && StartsWithStar(option2)) return fail();
        choice2 = option2;
        option2 = choice1;
        choice1 = {};
      } else if (!TakeOption(option2) && strict) {
        return fail();
      }
      break;
    default:
      if (strict && StartsWithStar(choice1)) return fail();
      if (TakeOption(option2)) {
        if (strict && StartsWithStar(choice2)) return fail();
      } else if (strict) {
        return fail();
      }
      break;
  }

  option1 = AsName(option1);
  choice1 = AsName(choice1);
  option2 = AsName(option2);
  choice2 = AsName(choice2);

  // A custom page size constrained against a paper source constrains the
  // custom PageRegion too (made from the names as written).
  bool mirror_first = EqualsIgnoreCase(option1, "CustomPageSize") && IsSlotOption(option2);
  bool mirror_second =
      !mirror_first && EqualsIgnoreCase(option2, "CustomPageSize") && IsSlotOption(option1);
  const std::array<std::string_view, 4> written = words;
  RewriteCustom(option1, choice1);
  RewriteCustom(option2, choice2);
  if (parser.ppd->constraints.capacity() == 0)
    parser.ppd->constraints.reserve(parser.constraint_room);
  AddConstraint(parser.ppd, option1, choice1, option2, choice2);
  if (mirror_first) AddConstraint(parser.ppd, "PageRegion", "Custom", written[2], written[3]);
  if (mirror_second) AddConstraint(parser.ppd, written[0], written[1], "PageRegion", "Custom");
  line.DropValue();
  return true;
}

}  // namespace lumivex
