// UIConstraints and NonUIConstraints lines.
#include <array>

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
void RewriteCustom(PpdName& option, PpdName& choice) {
  if (StartsWithIgnoreCase(option.view(), "Custom") && EqualsIgnoreCase(choice.view(), "True")) {
    option = option.view().substr(6);
    choice = "Custom";
  }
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

  PpdConstraint constraint;
  constraint.option1 = option1;
  constraint.choice1 = choice1;
  constraint.option2 = option2;
  constraint.choice2 = choice2;

  // A custom page size constrained against a paper source constrains the
  // custom PageRegion too.
  std::optional<PpdConstraint> mirror;
  if (EqualsIgnoreCase(constraint.option1.view(), "CustomPageSize") && IsSlotOption(constraint.option2.view())) {
    mirror = PpdConstraint{"PageRegion", "Custom", constraint.option2, constraint.choice2};
  } else if (EqualsIgnoreCase(constraint.option2.view(), "CustomPageSize") &&
             IsSlotOption(constraint.option1.view())) {
    mirror = PpdConstraint{constraint.option1, constraint.choice1, "PageRegion", "Custom"};
  }
  RewriteCustom(constraint.option1, constraint.choice1);
  RewriteCustom(constraint.option2, constraint.choice2);
  parser.ppd->constraints.push_back(constraint);
  if (mirror) parser.ppd->constraints.push_back(*mirror);
  line.value.reset();
  return true;
}

}  // namespace lumivex
