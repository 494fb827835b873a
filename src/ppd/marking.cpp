#include "ppd/marking.h"

#include <cups/cups.h>

#include <string>
#include <string_view>

#include "ppd/attributes.h"
#include "ppd/conflicts.h"
#include "ppd/lookups.h"
#include "ppd/marking_collection.h"
#include "ppd/marking_values.h"
#include "ppd/page_sizes.h"
#include "ppd/text_compare.h"
#include "runtime/handles.h"

namespace lumivex {

namespace {

bool IsValueOption(const PpdOption& option) {
  return option.ui == kPpdUiInteger || option.ui == kPpdUiReal || option.ui == kPpdUiText;
}

void UnmarkOptionNamed(PpdFile* ppd, const char* keyword) {
  PpdOption* option = PpdFindOption(ppd, keyword);
  if (!option) return;
  if (PpdChoice* choice = PpdMarkedEntry(*ppd, *option)) PpdUnmarkChoice(*ppd, *choice);
}

// Resolution and JCLResolution, Duplex and JCLDuplex carry the same choice:
// the one that marking the value would mark, or none. Choices whose names
// differ only in letter case would otherwise both be marked.
void MirrorChoice(PpdFile* ppd, const char* keyword, std::string_view value) {
  PpdOption* option = PpdFindOption(ppd, keyword);
  if (!option) return;
  for (PpdChoice& choice : option->choices) {
    choice.marked = 0;
    PpdRemoveMarkedEntry(*ppd, choice);
  }
  for (PpdChoice& choice : option->choices) {
    if (!EqualsIgnoreCase(choice.choice.view(), value)) continue;
    choice.option = option;
    choice.marked = 1;
    PpdAddMarkedEntry(*ppd, choice);
    break;
  }
}

void Couple(PpdFile* ppd, std::string_view keyword, std::string_view value) {
  bool page_size = EqualsIgnoreCase(keyword, "PageSize");
  if (page_size || EqualsIgnoreCase(keyword, "PageRegion")) {
    for (PpdSize& size : ppd->sizes)
      size.marked = EqualsIgnoreCase(size.name.view(), value) ? 1 : 0;
    UnmarkOptionNamed(ppd, page_size ? "PageRegion" : "PageSize");
  } else if (EqualsIgnoreCase(keyword, "InputSlot")) {
    UnmarkOptionNamed(ppd, "ManualFeed");
  } else if (EqualsIgnoreCase(keyword, "ManualFeed")) {
    if (EqualsIgnoreCase(value, "True")) UnmarkOptionNamed(ppd, "InputSlot");
  } else if (EqualsIgnoreCase(keyword, "Resolution")) {
    MirrorChoice(ppd, "JCLResolution", value);
  } else if (EqualsIgnoreCase(keyword, "JCLResolution")) {
    MirrorChoice(ppd, "Resolution", value);
  } else if (EqualsIgnoreCase(keyword, "Duplex")) {
    MirrorChoice(ppd, "JCLDuplex", value);
  } else if (EqualsIgnoreCase(keyword, "JCLDuplex")) {
    MirrorChoice(ppd, "Duplex", value);
  }
}

// "{Name=value ...}": each named parameter of the custom option.
void SetCustomParams(PpdCustomOption* custom, std::string_view list) {
  if (!list.empty() && list.back() == '}') list.remove_suffix(1);
  std::string text(list);
  CupsOptions parsed;
  parsed.count = cupsParseOptions(text.c_str(), 0, &parsed.options);
  for (int i = 0; i < parsed.count; ++i) {
    const cups_option_t& option = parsed.options[i];
    if (PpdCustomParam* param = PpdFindCustomParam(custom, option.name))
      SetCustomParamValue(*param, option.value ? option.value : "");
  }
}

// The marking itself; the conflict count only when asked for.
int MarkOption(PpdFile* ppd, const char* keyword, const char* value, bool count_conflicts) {
  if (!ppd || !keyword || !value) return kPpdMarkFailed;
  if (EqualsIgnoreCase(keyword, "AP_D_InputSlot")) UnmarkOptionNamed(ppd, "InputSlot");

  PpdOption* option = PpdFindOption(ppd, keyword);
  if (!option) return kPpdMarkFailed;
  if (IsValueOption(*option)) {
    SetOptionValue(*option, value);
    option->state |= kPpdStateChanged;
    return 1;
  }

  std::string_view text(value);
  std::string_view coupling = text;
  PpdChoice* choice = nullptr;
  if (StartsWithIgnoreCase(text, "Custom.")) {
    choice = PpdFindChoice(option, "Custom");
    if (!choice) return kPpdMarkFailed;
    if (EqualsIgnoreCase(option->keyword.view(), "PageSize")) {
      PpdPageSize(ppd, value);
    } else if (PpdCustomOption* custom = PpdFindCustomOption(ppd, option->keyword.c_str())) {
      if (custom->params.empty()) return kPpdMarkFailed;
      SetCustomParamValue(*custom->params.front(), text.substr(std::string_view("Custom.").size()));
    }
    coupling = "Custom";
  } else if (text.starts_with('{')) {
    choice = PpdFindChoice(option, "Custom");
    if (!choice) return kPpdMarkFailed;
    if (PpdCustomOption* custom = PpdFindCustomOption(ppd, option->keyword.c_str()))
      SetCustomParams(custom, text.substr(1));
  } else {
    choice = PpdFindChoice(option, value);
    if (!choice) return kPpdMarkFailed;
  }

  if (option->ui != kPpdUiPickMany) {
    if (PpdChoice* previous = PpdMarkedEntry(*ppd, *option)) PpdUnmarkChoice(*ppd, *previous);
    Couple(ppd, keyword, coupling);
  }
  choice->option = option;
  choice->marked = 1;
  PpdAddMarkedEntry(*ppd, *choice);
  return count_conflicts ? PpdConflicts(ppd) : 0;
}

// Marks the group's defaults; true when a choice (not a value) was marked.
// Only top-level options can be found, so a subgroup's option is marked only
// through a top-level option of the same keyword.
bool MarkGroupDefaults(PpdFile* ppd, PpdGroup& group) {
  bool marked_choice = false;
  for (PpdOption& option : group.options) {
    if (EqualsIgnoreCase(option.keyword.view(), "PageRegion")) continue;
    // Without the conflict count a marked choice gives 0, a value 1.
    if (MarkOption(ppd, option.keyword.c_str(), option.defchoice.c_str(), false) == 0)
      marked_choice = true;
  }
  for (PpdGroup& subgroup : group.subgroups) marked_choice |= MarkGroupDefaults(ppd, subgroup);
  return marked_choice;
}

}  // namespace

int PpdMarkOption(PpdFile* ppd, const char* keyword, const char* value) {
  return MarkOption(ppd, keyword, value, true);
}

void PpdMarkDefaults(PpdFile* ppd) {
  if (!ppd) return;
  // Every mark goes, flags included, so that no option keeps two choices.
  for (PpdChoice* choice : ppd->marked) choice->marked = 0;
  ppd->marked.clear();
  ppd->marked_cursor = 0;
  bool marked_choice = false;
  for (PpdGroup& group : ppd->groups) marked_choice |= MarkGroupDefaults(ppd, group);
  // One conflict check for the final selection, as the last marking would.
  if (marked_choice) PpdConflicts(ppd);
}

void PpdMarkGroupDefaults(PpdFile* ppd, PpdGroup* group) {
  if (!ppd || !group) return;
  if (MarkGroupDefaults(ppd, *group)) PpdConflicts(ppd);
}

PpdChoice* PpdFindMarkedChoice(PpdFile* ppd, const char* keyword) {
  PpdOption* option = PpdFindOption(ppd, keyword);
  return option ? PpdMarkedEntry(*ppd, *option) : nullptr;
}

bool PpdIsMarked(PpdFile* ppd, const char* keyword, const char* choice) {
  if (!choice) return false;
  PpdChoice* marked = PpdFindMarkedChoice(ppd, keyword);
  return marked && marked->choice.view() == choice;
}

}  // namespace lumivex
