#include "ppd/conflicts.h"

#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/marking_collection.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

bool IsOffChoice(std::string_view name) {
  return EqualsIgnoreCase(name, "None") || EqualsIgnoreCase(name, "Off") || EqualsIgnoreCase(name, "False");
}

// The marked choice that a constraint side names; without a name, any marked
// choice but None, Off and False.
PpdChoice* SideChoice(const PpdFile& ppd, const PpdOption& option, std::string_view named) {
  for (PpdChoice* choice : PpdMarkedEntries(ppd, option.keyword.view())) {
    if (named.empty() ? !IsOffChoice(choice->choice.view()) : (choice->marked && choice->choice.view() == named))
      return choice;
  }
  return nullptr;
}

// One side's option lookup, kept while consecutive constraints share it.
struct SideOption {
  std::string_view keyword;
  PpdOption* option = nullptr;
  bool looked_up = false;

  PpdOption* Find(PpdFile* ppd, const PpdName& name) {
    if (!looked_up || keyword != name.view()) {
      keyword = name.view();
      option = PpdFindOption(ppd, name.c_str());
      looked_up = true;
    }
    return option;
  }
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
  SideOption first;
  SideOption second;
  for (const PpdConstraint& constraint : ppd->constraints) {
    PpdOption* option1 = first.Find(ppd, constraint.option1);
    if (!option1) continue;
    PpdOption* option2 = second.Find(ppd, constraint.option2);
    if (!option2) continue;
    PpdChoice* choice1 = SideChoice(*ppd, *option1, constraint.choice1.view());
    PpdChoice* choice2 = SideChoice(*ppd, *option2, constraint.choice2.view());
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
    return EqualsIgnoreCase(option.view(), keyword) && (named.empty() || EqualsIgnoreCase(named.view(), choice));
  };
  for (const PpdConstraint& constraint : ppd->constraints) {
    const PpdName* other_option = nullptr;
    const PpdName* other_choice = nullptr;
    if (matches(constraint.option1, constraint.choice1) && PpdIsInstallable(ppd, constraint.option2.c_str())) {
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
    if (marked && !other_choice->empty() && EqualsIgnoreCase(marked->choice.view(), other_choice->view()))
      return false;
  }
  return true;
}

}  // namespace lumivex
