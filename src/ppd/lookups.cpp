#include "ppd/lookups.h"

#include <algorithm>

#include "ppd/text_compare.h"

namespace lumivex {

PpdOption* PpdFindOption(PpdFile* ppd, const char* keyword) {
  if (!ppd || !keyword) return nullptr;
  PpdName key(keyword);
  if (!ppd->options) {
    // Still parsing: the index does not exist yet.
    for (PpdGroup& group : ppd->groups) {
      for (PpdOption& option : group.options) {
        if (EqualsIgnoreCase(option.keyword.view(), key.view())) return &option;
      }
    }
    return nullptr;
  }
  PpdOptionIndex& index = *ppd->options;
  int bucket = PpdHashKeyword(key.view());
  if (int32_t hint = index.hint[bucket]; hint > 0) {
    PpdOption* option = index.sorted[static_cast<size_t>(hint - 1)];
    if (EqualsIgnoreCase(option->keyword.view(), key.view())) return option;
  }
  auto at = std::lower_bound(index.sorted.begin(), index.sorted.end(), key.view(),
                             [](const PpdOption* option, std::string_view k) {
                               return CompareIgnoreCase(option->keyword.view(), k) < 0;
                             });
  if (at == index.sorted.end() || !EqualsIgnoreCase((*at)->keyword.view(), key.view()))
    return nullptr;
  index.hint[bucket] = static_cast<int32_t>(at - index.sorted.begin()) + 1;
  return *at;
}

PpdChoice* PpdFindChoice(PpdOption* option, const char* choice) {
  if (!option || !choice) return nullptr;
  for (PpdChoice& candidate : option->choices) {
    if (EqualsIgnoreCase(candidate.choice.view(), choice)) return &candidate;
  }
  return nullptr;
}

PpdOption* PpdFirstOption(PpdFile* ppd) {
  if (!ppd || !ppd->options) return nullptr;
  ppd->options->cursor = 0;
  return ppd->options->sorted.empty() ? nullptr : ppd->options->sorted.front();
}

PpdOption* PpdNextOption(PpdFile* ppd) {
  if (!ppd || !ppd->options) return nullptr;
  PpdOptionIndex& index = *ppd->options;
  if (index.cursor >= index.sorted.size()) return nullptr;
  if (++index.cursor >= index.sorted.size()) return nullptr;
  return index.sorted[index.cursor];
}

namespace {

bool HoldsOption(const PpdGroup& group, std::string_view keyword) {
  return std::any_of(group.options.begin(), group.options.end(), [&](const PpdOption& option) {
    return EqualsIgnoreCase(option.keyword.view(), keyword);
  });
}

// The first group or subgroup, in walking order, that `match` accepts.
template <typename Match>
PpdGroup* WalkGroups(PpdFile* ppd, Match match) {
  for (PpdGroup& group : ppd->groups) {
    if (match(group)) return &group;
    for (PpdGroup& subgroup : group.subgroups) {
      if (match(subgroup)) return &subgroup;
    }
  }
  return nullptr;
}

}  // namespace

PpdGroup* PpdFindOptionGroup(PpdFile* ppd, const char* keyword) {
  if (!ppd || !keyword) return nullptr;
  return WalkGroups(ppd, [&](const PpdGroup& group) { return HoldsOption(group, keyword); });
}

PpdGroup* PpdFindGroupByText(PpdFile* ppd, const char* text) {
  if (!ppd || !text) return nullptr;
  return WalkGroups(
      ppd, [&](const PpdGroup& group) { return EqualsIgnoreCase(group.text.view(), text); });
}

PpdGroup* PpdFindGroup(PpdFile* ppd, const char* name) {
  if (!ppd || !name) return nullptr;
  return WalkGroups(
      ppd, [&](const PpdGroup& group) { return EqualsIgnoreCase(group.name.view(), name); });
}

}  // namespace lumivex
