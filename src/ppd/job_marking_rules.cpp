#include "ppd/job_marking_rules.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "ppd/attributes.h"
#include "ppd/job_marking.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

constexpr size_t kMaxMediaItem = 254;

bool Mark(PpdFile* ppd, const char* keyword, const char* value) {
  return PpdMarkOption(ppd, keyword, value) > 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr const char* kDuplexOptions[] = {"Duplex", "EFDuplex", "EFDuplexing", "KD03Duplex",
                                          "JCLDuplex"};
constexpr const char* kOneSided[] = {"None", "False"};
constexpr const char* kLongEdge[] = {"DuplexNoTumble", "LongEdge", "Top"};
constexpr const char* kShortEdge[] = {"DuplexTumble", "ShortEdge", "Bottom"};

}  // namespace

bool MarkMediaRule(PpdFile* ppd, const char* value, const ChosenValue& chosen) {
  if (!ppd || !value) return false;
  const char* page_size = chosen("PageSize");
  bool page_size_given = page_size && *page_size;
  bool result = false;
  std::string_view rest(value);
  while (!rest.empty()) {
    size_t length = std::min({rest.find(','), rest.size(), kMaxMediaItem});
    std::string item(rest.substr(0, length));
    rest.remove_prefix(length);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);

    if (!page_size_given) result |= Mark(ppd, "PageSize", item.c_str());
    for (const char* option : {"InputSlot", "MediaType", "EFMediaType", "EFMediaQualityMode"}) {
      if (!chosen(option)) result |= Mark(ppd, option, item.c_str());
    }
    if (EqualsIgnoreCase(item, "manual") && !chosen("ManualFeed"))
      result |= Mark(ppd, "ManualFeed", "True");
  }
  return result;
}

bool MarkSidesRule(PpdFile* ppd, const char* value, const ChosenValue& chosen) {
  if (!ppd || !value) return false;
  for (const char* option : kDuplexOptions)
    if (chosen(option)) return false;
  std::span<const char* const> row;
  if (EqualsIgnoreCase(value, "one-sided"))
    row = kOneSided;
  else if (EqualsIgnoreCase(value, "two-sided-long-edge"))
    row = kLongEdge;
  else if (EqualsIgnoreCase(value, "two-sided-short-edge"))
    row = kShortEdge;
  else
    return false;
  for (const char* keyword : kDuplexOptions) {
    PpdOption* option = PpdFindOption(ppd, keyword);
    if (!option) continue;
    for (const char* choice : row)
      if (PpdFindChoice(option, choice)) return Mark(ppd, keyword, choice);
    return false;  // later duplex options are not tried
  }
  return false;
}

bool MarkResolutionRule(PpdFile* ppd, const char* value) {
  if (!ppd || !value) return false;
  bool result = false;
  for (const char* option : {"Resolution", "SetResolution", "JCLResolution", "CNRes_PGP"})
    result |= Mark(ppd, option, value);
  return result;
}

bool MarkOutputBinRule(PpdFile* ppd, const char* value, const ChosenValue& chosen) {
  if (!ppd || !value || chosen("OutputBin")) return false;
  return Mark(ppd, "OutputBin", value);
}

bool MarkDocumentHandlingRule(PpdFile* ppd, const char* value, const ChosenValue& chosen) {
  if (!ppd || !value || chosen("Collate") || !PpdFindOption(ppd, "Collate")) return false;
  bool uncollated = EqualsIgnoreCase(value, "separate-documents-uncollated-copies");
  return Mark(ppd, "Collate", uncollated ? "False" : "True");
}

bool MarkFinishingsRule(PpdFile* ppd, const char* value, bool end_at_missing) {
  if (!ppd || !value) return false;
  bool result = false;
  const char* p = value;
  while (IsDigit(*p)) {
    long long number = 0;
    while (IsDigit(*p)) {
      if (number < 1000000000LL) number = number * 10 + (*p - '0');
      ++p;
    }
    if (number < 3) break;
    if (*p == ',') ++p;
    PpdAttribute* attr = PpdFindAttr(ppd, "cupsIPPFinishings", std::to_string(number).c_str());
    if (!attr) {
      if (end_at_missing) break;
      continue;
    }
    result |= PpdMarkChoices(ppd, attr->value ? attr->value->c_str() : nullptr) != 0;
  }
  return result;
}

bool MarkMirrorRule(PpdFile* ppd, const char* value) {
  if (!ppd || !value) return false;
  return Mark(ppd, "MirrorPrint", value);
}

}  // namespace lumivex
