#include "corpus_checks.h"

#include <strings.h>

#include <set>
#include <sstream>

namespace corpus {
namespace {

using lumivex::PpdFile;

bool ValidKind(int ui) { return ui >= lumivex::kPpdUiBoolean && ui <= lumivex::kPpdUiText; }
bool ValidSection(int s) { return s >= lumivex::kPpdOrderAny && s <= lumivex::kPpdOrderProlog; }

}  // namespace

std::string CheckPpdInvariants(const PpdFile& ppd) {
  std::ostringstream fault;

  std::set<const lumivex::PpdOption*> owned;
  for (const auto& group : ppd.groups) {
    if (!group.subgroups.empty()) return "group " + group.name.str() + " has subgroups";
    for (const auto& option : group.options) {
      owned.insert(&option);
      if (!ValidKind(option.ui)) return "option " + option.keyword.str() + " has a bad UI kind";
      if (!ValidSection(option.section)) return "option " + option.keyword.str() + " has a bad section";
      for (const auto& choice : option.choices)
        if (choice.option != &option)
          return "choice " + option.keyword.str() + "/" + choice.choice.str() + " lacks its option";
    }
  }

  if (!ppd.options) return "no options index";
  const auto& sorted = ppd.options->sorted;
  if (sorted.size() != owned.size()) {
    fault << "options index holds " << sorted.size() << " of " << owned.size() << " options";
    return fault.str();
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!owned.count(sorted[i])) return "options index points outside the groups";
    if (i > 0 && strcasecmp(sorted[i - 1]->keyword.c_str(), sorted[i]->keyword.c_str()) > 0)
      return "options index out of order at " + sorted[i]->keyword.str();
  }

  for (size_t i = 0; i < ppd.custom_options.size(); ++i) {
    const auto& custom = *ppd.custom_options[i];
    if (i > 0 && lumivex::PpdCompareCustomOptions(*ppd.custom_options[i - 1], custom) > 0)
      return "custom options out of order at " + custom.keyword.str();
    if (custom.option && strcasecmp(custom.option->keyword.c_str(), custom.keyword.c_str()) != 0)
      return "custom option " + custom.keyword.str() + " refers to another option";
    if (custom.option && !owned.count(custom.option))
      return "custom option " + custom.keyword.str() + " refers outside the groups";
    for (size_t j = 1; j < custom.params.size(); ++j)
      if (lumivex::PpdCompareCustomParams(*custom.params[j - 1], *custom.params[j]) > 0)
        return "parameters of " + custom.keyword.str() + " out of order";
  }

  for (size_t i = 1; i < ppd.constraints.size(); ++i)
    if (lumivex::PpdCompareConstraints(ppd.constraints[i - 1], ppd.constraints[i]) > 0)
      return "constraints out of order at " + ppd.constraints[i].option1.str();

  if (ppd.sorted_attrs.size() != ppd.attrs.size()) {
    fault << "sorted attributes hold " << ppd.sorted_attrs.size() << " of " << ppd.attrs.size();
    return fault.str();
  }
  std::set<const lumivex::PpdAttribute*> attrs;
  for (const auto& attr : ppd.attrs) attrs.insert(attr.get());
  for (size_t i = 0; i < ppd.sorted_attrs.size(); ++i) {
    if (!attrs.count(ppd.sorted_attrs[i])) return "sorted attributes point outside the file";
    if (i > 0 && lumivex::PpdCompareAttrs(*ppd.sorted_attrs[i - 1], *ppd.sorted_attrs[i]) > 0)
      return "sorted attributes out of order at " + ppd.sorted_attrs[i]->name.str();
  }

  if (!ppd.marked.empty()) return "choices marked right after parsing";

  if (ppd.variable_sizes) {
    bool custom = false;
    for (const auto& size : ppd.sizes) custom = custom || size.name == "Custom";
    if (!custom) return "variable sizes without a Custom page size";
  }
  return {};
}

}  // namespace corpus
