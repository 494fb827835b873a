#include "ppd/attributes.h"

#include <algorithm>

#include "ppd/text_compare.h"

namespace lumivex {

namespace {

// Lookup keys have the width of the name fields.
PpdName Key(const char* text) { return PpdName(text ? text : ""); }

template <typename Items, typename KeyOf>
auto FindSorted(const Items& items, std::string_view key, KeyOf key_of) ->
    typename Items::value_type::pointer {
  auto at =
      std::lower_bound(items.begin(), items.end(), key, [&](const auto& item, std::string_view k) {
        return CompareIgnoreCase(key_of(*item), k) < 0;
      });
  if (at == items.end() || CompareIgnoreCase(key_of(**at), key) != 0) return nullptr;
  return at->get();
}

}  // namespace

PpdAttribute* PpdFindAttr(PpdFile* ppd, const char* name, const char* spec) {
  if (!ppd || !name || ppd->sorted_attrs.empty()) return nullptr;
  PpdName key_name(name);
  PpdName key_spec(spec ? spec : "");
  auto& sorted = ppd->sorted_attrs;
  auto at = std::lower_bound(
      sorted.begin(), sorted.end(), nullptr, [&](const PpdAttribute* attr, std::nullptr_t) {
        int r = CompareCStringsIgnoreCase(attr->name.c_str(), key_name.c_str());
        if (r == 0) r = CompareCStringsIgnoreCase(attr->spec.c_str(), key_spec.c_str());
        return r < 0;
      });
  if (at != sorted.end() && EqualsIgnoreCase((*at)->name.view(), key_name.view()) &&
      EqualsIgnoreCase((*at)->spec.view(), key_spec.view())) {
    ppd->attr_cursor = static_cast<size_t>(at - sorted.begin());
    return *at;
  }
  if (spec) {
    ppd->attr_cursor.reset();
    return nullptr;
  }
  // The first attribute of that name, whatever its spec: names are in order.
  auto first = std::lower_bound(
      sorted.begin(), sorted.end(), nullptr, [&](const PpdAttribute* attr, std::nullptr_t) {
        return CompareCStringsIgnoreCase(attr->name.c_str(), key_name.c_str()) < 0;
      });
  if (first != sorted.end() &&
      CompareCStringsIgnoreCase((*first)->name.c_str(), key_name.c_str()) == 0) {
    ppd->attr_cursor = static_cast<size_t>(first - sorted.begin());
    return *first;
  }
  ppd->attr_cursor = sorted.size();
  return nullptr;
}

PpdAttribute* PpdFindNextAttr(PpdFile* ppd, const char* name, const char* spec) {
  if (!ppd || !name || ppd->sorted_attrs.empty() || !ppd->attr_cursor) return nullptr;
  auto& sorted = ppd->sorted_attrs;
  size_t& cursor = *ppd->attr_cursor;
  if (cursor >= sorted.size()) return nullptr;
  if (++cursor >= sorted.size()) return nullptr;
  PpdAttribute* attr = sorted[cursor];
  if (!EqualsIgnoreCase(attr->name.view(), Key(name).view()) ||
      (spec && !EqualsIgnoreCase(attr->spec.view(), Key(spec).view()))) {
    cursor = sorted.size();
    return nullptr;
  }
  return attr;
}

PpdCustomOption* PpdFindCustomOption(PpdFile* ppd, const char* keyword) {
  if (!ppd || !keyword) return nullptr;
  PpdName key = Key(keyword);
  return FindSorted(ppd->custom_options, key.view(),
                    [](const PpdCustomOption& o) { return o.keyword.view(); });
}

PpdCustomParam* PpdFindCustomParam(PpdCustomOption* option, const char* name) {
  if (!option || !name) return nullptr;
  PpdName key = Key(name);
  return FindSorted(option->params, key.view(),
                    [](const PpdCustomParam& p) { return p.name.view(); });
}

PpdCustomParam* PpdFirstCustomParam(PpdCustomOption* option) {
  if (!option) return nullptr;
  option->param_cursor = 0;
  return option->params.empty() ? nullptr : option->params.front().get();
}

PpdCustomParam* PpdNextCustomParam(PpdCustomOption* option) {
  if (!option || option->param_cursor >= option->params.size()) return nullptr;
  if (++option->param_cursor >= option->params.size()) return nullptr;
  return option->params[option->param_cursor].get();
}

}  // namespace lumivex
