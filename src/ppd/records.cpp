#include "ppd/records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "ppd/attributes.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "ppd/text_conversion.h"

namespace lumivex {

PpdFile::~PpdFile() {
  // Everything else is released by its owner; the converter is a C handle.
  if (converter != nullptr && converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
}

namespace {

// Whether `attr` belongs right after the attribute added last: runs of
// attributes of one name often come in order (the fonts, for one), and then
// two comparisons find the place.
bool FollowsLastAdded(const PpdFile& ppd, const PpdAttribute& attr) {
  const auto& sorted = ppd.sorted_attrs;
  const size_t next = ppd.last_added_attr + 1;
  if (next > sorted.size() || PpdCompareAttrs(*sorted[next - 1], attr) > 0) return false;
  return next == sorted.size() || PpdCompareAttrs(attr, *sorted[next]) < 0;
}

}  // namespace

PpdAttribute* PpdAddAttr(PpdFile* ppd, const char* name, const char* spec, const char* text,
                         PpdOwnedText value) {
  if (!ppd || !name || !spec) return nullptr;
  auto attr = std::make_unique<PpdAttribute>();
  attr->name = name;
  attr->spec = spec;
  attr->text = text ? text : "";
  attr->value = std::move(value);
  PpdAttribute* added = attr.get();
  ppd->attrs.push_back(std::move(attr));
  // After any attributes that compare equal, so equal ones keep file order.
  auto& sorted = ppd->sorted_attrs;
  size_t place = 0;
  if (!sorted.empty()) {
    if (FollowsLastAdded(*ppd, *added)) {
      place = ppd->last_added_attr + 1;
    } else {
      auto at = std::upper_bound(
          sorted.begin(), sorted.end(), added,
          [](const PpdAttribute* a, const PpdAttribute* b) { return PpdCompareAttrs(*a, *b) < 0; });
      place = static_cast<size_t>(at - sorted.begin());
    }
  }
  sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(place), added);
  ppd->last_added_attr = place;
  return added;
}

PpdChoice* PpdAddChoice(PpdOption* option, std::string_view name) {
  if (!option) return nullptr;
  PpdChoice& choice = option->choices.emplace_back();
  choice.choice = name;
  return &choice;
}

PpdSize* PpdAddSize(PpdFile* ppd, std::string_view name) {
  if (!ppd) return nullptr;
  PpdSize& size = ppd->sizes.emplace_back();
  size.name = name;
  return &size;
}

PpdGroup* PpdFindOrAddGroup(PpdFile* ppd, std::string_view name, std::string_view text,
                            int encoding) {
  if (!ppd) return nullptr;
  for (PpdGroup& group : ppd->groups) {
    if (group.name.view() == PpdName(name).view()) return &group;
  }
  if (PpdConformance() == kPpdConformStrict && text.size() > kPpdMaxGroupText) {
    PpdSetStatus(kPpdIllegalTranslation);
    return nullptr;
  }
  PpdGroup& group = ppd->groups.emplace_back();
  group.name = name;
  group.text = ConvertToUtf8(encoding, text, kPpdMaxGroupText);
  return &group;
}

PpdOption* PpdFindOrAddOption(PpdGroup* group, std::string_view keyword) {
  if (!group) return nullptr;
  PpdName key(keyword);
  for (PpdOption& option : group->options) {
    if (option.keyword.view() == key.view()) return &option;
  }
  PpdOption& option = group->options.emplace_back();
  option.keyword = key;
  return &option;
}

PpdCustomOption* PpdFindOrAddCustomOption(PpdFile* ppd, std::string_view keyword) {
  if (!ppd) return nullptr;
  PpdName key(keyword);
  if (PpdCustomOption* found = PpdFindCustomOption(ppd, key.c_str())) return found;
  auto custom = std::make_unique<PpdCustomOption>();
  custom->keyword = key;
  PpdCustomOption* added = custom.get();
  auto at = std::upper_bound(
      ppd->custom_options.begin(), ppd->custom_options.end(), custom,
      [](const auto& a, const auto& b) { return PpdCompareCustomOptions(*a, *b) < 0; });
  ppd->custom_options.insert(at, std::move(custom));
  return added;
}

PpdCustomParam* PpdFindOrAddCustomParam(PpdCustomOption* option, std::string_view name,
                                        std::string_view text) {
  if (!option) return nullptr;
  PpdName key(name);
  if (PpdCustomParam* found = PpdFindCustomParam(option, key.c_str())) return found;
  auto param = std::make_unique<PpdCustomParam>();
  param->name = key;
  param->text = text.empty() ? key.view() : text;
  PpdCustomParam* added = param.get();
  auto at = std::upper_bound(
      option->params.begin(), option->params.end(), param,
      [](const auto& a, const auto& b) { return PpdCompareCustomParams(*a, *b) < 0; });
  option->params.insert(at, std::move(param));
  return added;
}

int PpdCompareAttrs(const PpdAttribute& a, const PpdAttribute& b) {
  if (int result = CompareCStringsIgnoreCase(a.name.c_str(), b.name.c_str())) return result;
  return CompareCStringsIgnoreCase(a.spec.c_str(), b.spec.c_str());
}

int PpdCompareOptions(const PpdOption& a, const PpdOption& b) {
  return CompareCStringsIgnoreCase(a.keyword.c_str(), b.keyword.c_str());
}

int PpdCompareCustomOptions(const PpdCustomOption& a, const PpdCustomOption& b) {
  return CompareCStringsIgnoreCase(a.keyword.c_str(), b.keyword.c_str());
}

int PpdCompareCustomParams(const PpdCustomParam& a, const PpdCustomParam& b) {
  return CompareCStringsIgnoreCase(a.name.c_str(), b.name.c_str());
}

int PpdCompareChoices(const PpdChoice& a, const PpdChoice& b) {
  std::string_view ka = a.option ? a.option->keyword.view() : std::string_view();
  std::string_view kb = b.option ? b.option->keyword.view() : std::string_view();
  return CompareBytes(ka, kb);
}

int PpdCompareConstraints(const PpdConstraint& a, const PpdConstraint& b) {
  // The four names lie side by side in declaration order, each followed by
  // zeros up to its full width (FixedText), so comparing the two records byte
  // by byte compares the first options, then the first choices, and so on.
  static_assert(std::is_standard_layout_v<PpdConstraint> &&
                sizeof(PpdConstraint) == 4 * sizeof(PpdName));
  int result = std::memcmp(&a, &b, sizeof(PpdConstraint));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int PpdHashKeyword(std::string_view keyword) {
  // Unsigned arithmetic: the same bits as 32-bit two's complement, without
  // signed overflow on long keywords.
  auto code = [](char c) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  };
  if (keyword.empty()) return 0;
  uint32_t h = code(keyword[0]);
  for (size_t i = 1; i < keyword.size(); ++i) h = 33u * h + code(keyword[i]);
  return static_cast<int>(h & 511u);
}

int PpdHashOption(const PpdOption& option) { return PpdHashKeyword(option.keyword.view()); }

}  // namespace lumivex
