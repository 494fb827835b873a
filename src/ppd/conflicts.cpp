#include "ppd/conflicts.h"

#include <span>
#include <string_view>
#include <unordered_map>

#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/marking_collection.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

bool IsOffChoice(std::string_view name) {
  return EqualsIgnoreCase(name, "None") || EqualsIgnoreCase(name, "Off") ||
         EqualsIgnoreCase(name, "False");
}

// The marked choice that a constraint side names; without a name, any marked
// choice but None, Off and False.
PpdChoice* SideChoice(std::span<PpdChoice* const> marked, std::string_view named) {
  for (PpdChoice* choice : marked) {
    if (named.empty() ? !IsOffChoice(choice->choice.view())
                      : (choice->marked && choice->choice.view() == named))
      return choice;
  }
  return nullptr;
}

// An option that constraints name, with its marked choices.
struct Side {
  PpdOption* option = nullptr;
  std::span<PpdChoice* const> marked;
};

// The options named by the constraints, each looked up once per check (the
// check marks nothing); consecutive constraints mostly share the first.
class SideLookup {
 public:
  explicit SideLookup(PpdFile* ppd) : ppd_(ppd) {}

  const Side& Find(const PpdName& name) {
    std::string_view keyword = name.view();
    auto [at, added] = sides_.try_emplace(keyword);
    if (added) {
      at->second.option = PpdFindOption(ppd_, name.c_str());
      if (at->second.option)
        at->second.marked = PpdMarkedEntries(*ppd_, at->second.option->keyword.view());
    }
    return at->second;
  }

 private:
  PpdFile* ppd_;
  std::unordered_map<std::string_view, Side> sides_;
};

bool IsExcludedFromUnsetChecks(const PpdOption& option) {
  std::string_view keyword = option.keyword.view();
  return keyword == "PageRegion" || keyword == "JCLResolution" || keyword == "ManualFeed" ||
         option.ui == kPpdUiPickMany;
}

bool HasMarkedChoice(const PpdOption& option) {
  for (const PpdChoice& choice : option.choices)
    if (choice.marked) return true;
  return false;
}

}  // namespace

int PpdConflicts(PpdFile* ppd) {
  if (!ppd) return 0;
  // The index is walked directly so that a caller's PpdFirstOption/
  // PpdNextOption walk survives the markings it makes.
  if (ppd->options)
    for (PpdOption* option : ppd->options->sorted) option->conflicted = 0;

  int conflicts = 0;
  SideLookup sides(ppd);
  const Side* first = nullptr;
  std::string_view first_keyword;
  for (const PpdConstraint& constraint : ppd->constraints) {
    if (!first || first_keyword != constraint.option1.view()) {
      first = &sides.Find(constraint.option1);
      first_keyword = constraint.option1.view();
    }
    PpdOption* option1 = first->option;
    if (!option1) continue;
    const Side& second = sides.Find(constraint.option2);
    PpdOption* option2 = second.option;
    if (!option2) continue;
    PpdChoice* choice1 = SideChoice(first->marked, constraint.choice1.view());
    PpdChoice* choice2 = SideChoice(second.marked, constraint.choice2.view());
    if (choice1 && choice2 && choice1->marked && choice2->marked) {
      ++conflicts;
      option1->conflicted = 1;
      option2->conflicted = 1;
    }
  }
  return conflicts;
}

int PpdCountUnsetOptions(PpdFile* ppd) {
  if (!ppd) return 0;
  int unset = 0;
  for (PpdGroup& group : ppd->groups) {
    for (PpdOption& option : group.options) {
      if (!IsExcludedFromUnsetChecks(option) && !HasMarkedChoice(option)) ++unset;
    }
  }
  return unset;
}

bool PpdAllOptionsSet(PpdFile* ppd) {
  if (!ppd) return false;
  for (PpdGroup& group : ppd->groups) {
    for (PpdOption& option : group.options) {
      if (IsExcludedFromUnsetChecks(option)) continue;
      bool value_kind = option.ui >= kPpdUiPickMany && option.ui <= kPpdUiText;
      if (!value_kind && !HasMarkedChoice(option)) return false;
    }
  }
  return true;
}

bool PpdSettingsValid(PpdFile* ppd) { return PpdAllOptionsSet(ppd) && PpdConflicts(ppd) == 0; }

bool PpdIsInstallable(PpdFile* ppd, const char* keyword) {
  PpdGroup* group = PpdFindOptionGroup(ppd, keyword);
  return group && EqualsIgnoreCase(group->name.view(), "InstallableOptions");
}

void PpdClearChangedFlags(PpdFile* ppd) {
  if (!ppd) return;
  for (PpdGroup& group : ppd->groups)
    for (PpdOption& option : group.options) option.state &= static_cast<uint8_t>(~kPpdStateChanged);
}

bool PpdInstallableAllows(PpdFile* ppd, const char* keyword, const char* choice) {
  if (!ppd || !keyword || !choice) return false;
  auto matches = [&](const PpdName& option, const PpdName& named) {
    return EqualsIgnoreCase(option.view(), keyword) &&
           (named.empty() || EqualsIgnoreCase(named.view(), choice));
  };
  for (const PpdConstraint& constraint : ppd->constraints) {
    const PpdName* other_option = nullptr;
    const PpdName* other_choice = nullptr;
    if (matches(constraint.option1, constraint.choice1) &&
        PpdIsInstallable(ppd, constraint.option2.c_str())) {
      other_option = &constraint.option2;
      other_choice = &constraint.choice2;
    } else if (matches(constraint.option2, constraint.choice2) &&
               PpdIsInstallable(ppd, constraint.option1.c_str())) {
      other_option = &constraint.option1;
      other_choice = &constraint.choice1;
    } else {
      continue;
    }
    PpdChoice* marked = PpdFindMarkedChoice(ppd, other_option->c_str());
    if (marked && !other_choice->empty() &&
        EqualsIgnoreCase(marked->choice.view(), other_choice->view()))
      return false;
  }
  return true;
}

}  // namespace lumivex
