#include "ppd/marking_collection.h"

#include <algorithm>

#include "ppd/text_compare.h"

namespace lumivex {

namespace {

std::string_view KeyOf(const PpdChoice* choice) {
  return choice->option ? choice->option->keyword.view() : std::string_view();
}

struct ByKeyword {
  bool operator()(const PpdChoice* a, std::string_view b) const {
    return CompareBytes(KeyOf(a), b) < 0;
  }
  bool operator()(std::string_view a, const PpdChoice* b) const {
    return CompareBytes(a, KeyOf(b)) < 0;
  }
};

}  // namespace

std::span<PpdChoice* const> PpdMarkedEntries(const PpdFile& ppd, std::string_view keyword) {
  auto [first, last] = std::equal_range(ppd.marked.begin(), ppd.marked.end(), keyword, ByKeyword{});
  return {first, last};
}

PpdChoice* PpdMarkedEntry(const PpdFile& ppd, const PpdOption& option) {
  std::span<PpdChoice* const> entries = PpdMarkedEntries(ppd, option.keyword.view());
  return entries.empty() ? nullptr : entries.front();
}

void PpdAddMarkedEntry(PpdFile& ppd, PpdChoice& choice) {
  std::string_view key = KeyOf(&choice);
  auto last = std::upper_bound(ppd.marked.begin(), ppd.marked.end(), key, ByKeyword{});
  auto first = std::lower_bound(ppd.marked.begin(), last, key, ByKeyword{});
  if (std::find(first, last, &choice) != last) return;
  ppd.marked.insert(last, &choice);
}

void PpdRemoveMarkedEntry(PpdFile& ppd, const PpdChoice& choice) {
  auto [first, last] =
      std::equal_range(ppd.marked.begin(), ppd.marked.end(), KeyOf(&choice), ByKeyword{});
  auto it = std::find(first, last, &choice);
  if (it == last) return;
  size_t index = static_cast<size_t>(it - ppd.marked.begin());
  ppd.marked.erase(it);
  // Keep a walk that stood behind the removed entry on its place.
  if (ppd.marked_cursor > index) --ppd.marked_cursor;
}

void PpdUnmarkChoice(PpdFile& ppd, PpdChoice& choice) {
  choice.marked = 0;
  PpdRemoveMarkedEntry(ppd, choice);
}

}  // namespace lumivex
