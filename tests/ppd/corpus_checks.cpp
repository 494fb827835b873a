#include "corpus_checks.h"

#include "ppd/status.h"

#include <cups/transcode.h>
#include <strings.h>

#include <set>
#include <sstream>

namespace corpus {
namespace {

using lumivex::PpdFile;

bool ValidKind(int ui) { return ui >= lumivex::kPpdUiBoolean && ui <= lumivex::kPpdUiText; }
bool ValidSection(int s) { return s >= lumivex::kPpdOrderAny && s <= lumivex::kPpdOrderProlog; }

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t length = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return false;
    for (size_t j = 1; j < length; ++j)
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string CheckPpdInvariants(const PpdFile& ppd) {
  std::ostringstream fault;

  std::set<const lumivex::PpdOption*> owned;
  for (const auto& group : ppd.groups) {
    if (!group.subgroups.empty()) return "group " + group.name.str() + " has subgroups";
    for (const auto& option : group.options) {
      owned.insert(&option);
      if (!ValidKind(option.ui)) return "option " + option.keyword.str() + " has a bad UI kind";
      if (!ValidSection(option.section))
        return "option " + option.keyword.str() + " has a bad section";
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

std::string CheckUtf8Texts(const PpdFile& ppd) {
  for (const auto& attr : ppd.attrs)
    if (attr->name == "LanguageEncoding" &&
        lumivex::PpdGetEncoding(attr->value ? attr->value->c_str() : nullptr) == CUPS_UTF8)
      return {};
  if (ppd.nickname && !ValidUtf8(*ppd.nickname)) return "nickname is not UTF-8";
  for (const auto& group : ppd.groups) {
    if (!ValidUtf8(group.text.view())) return "text of group " + group.name.str() + " is not UTF-8";
    for (const auto& option : group.options) {
      if (option.ui >= lumivex::kPpdUiInteger) continue;
      if (!ValidUtf8(option.text.view()))
        return "text of option " + option.keyword.str() + " is not UTF-8";
      for (const auto& choice : option.choices)
        if (choice.choice != "Custom" && !ValidUtf8(choice.text.view()))
          return "text of choice " + option.keyword.str() + "/" + choice.choice.str() +
                 " is not UTF-8";
    }
  }
  return {};
}

}  // namespace corpus
