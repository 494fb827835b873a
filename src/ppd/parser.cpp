#include "ppd/parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ppd/attributes.h"
#include "ppd/lookups.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "runtime/cups_globals.h"

namespace lumivex {

using namespace std::string_view_literals;

namespace {

// Keywords whose lines need no value.
bool ValueOptional(std::string_view keyword) {
  static constexpr std::string_view kKeywords[] = {
      "CloseUI", "CloseGroup", "CloseSubGroup", "JCLCloseUI",   "JCLOpenUI",
      "OpenUI",  "OpenGroup",  "EFIGroup",      "OpenSubGroup",
  };
  return HasPrefix(keyword, "Default") ||
         std::find(std::begin(kKeywords), std::end(kKeywords), keyword) != std::end(kKeywords);
}

bool HasKeywordOptionValue(int mask) {
  constexpr int kAll = kPpdLineKeyword | kPpdLineOption | kPpdLineValue;
  return (mask & kAll) == kAll;
}

// Dispatches one line to its handler; false ends the parse.
bool Dispatch(PpdParser& parser, PpdLine& line, int mask) {
  const std::string& keyword = line.keyword;
  bool ok = true;
  if (HandleHeaderKeyword(parser, line, ok)) return ok;
  if (HandleSuiteKeyword(parser, line, ok)) return ok;
  if (HandleEfiKeyword(parser, line, ok)) return ok;

  std::string_view kw(keyword);
  if (HasPrefix(kw, "ParamCustom")) return HandleCustomParam(parser, line, kw.substr(11));
  if (HasPrefix(kw, "Custom") && line.option == "True" && !parser.option) {
    return HandleCustomOption(parser, line, kw.substr(6));
  }
  if (kw == "OpenUI" || kw == "OpenUIEFI") return HandleOpenUi(parser, line);
  if (kw == "JCLOpenUI") return HandleJclOpenUi(parser, line);
  if (kw == "CloseUI" || kw == "JCLCloseUI") {
    parser.option = nullptr;
    line.value.reset();
    return true;
  }
  if (kw == "OpenGroup") return HandleOpenGroup(parser, line);
  if (kw == "CloseGroup") {
    parser.group = nullptr;
    line.value.reset();
    return true;
  }
  if (kw == "OrderDependency" || kw == "NonUIOrderDependency")
    return HandleOrderDependency(parser, line);
  if (HasPrefix(kw, "Default")) return HandleDefault(parser, line);
  if (kw == "UIConstraints" || kw == "NonUIConstraints") return HandleConstraint(parser, line);
  if (kw == "PaperDimension") {
    HandlePaperDimension(parser, line);
    return true;
  }
  if (kw == "ImageableArea") {
    HandleImageableArea(parser, line);
    return true;
  }
  if (parser.option && HasKeywordOptionValue(mask) && parser.option->keyword.view() == kw) {
    return HandleChoice(parser, line);
  }
  return true;
}

// The sort order of every constraint as one number: the byte order of each
// of its four names among the distinct names of the file, first name in the
// highest bits. None when the names are too many to fit.
std::optional<std::vector<std::uint64_t>> ConstraintRanks(
    const std::vector<PpdConstraint>& constraints) {
  constexpr size_t kMaxNames = size_t{1} << 16;
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> name_ids;
  name_ids.reserve(constraints.size() * 4);
  // Neighbouring records mostly repeat names, so the last one of each field
  // is kept at hand.
  std::array<std::string_view, 4> last{};
  std::array<std::uint32_t, 4> last_id{};
  std::array<bool, 4> have_last{};
  for (const PpdConstraint& constraint : constraints) {
    const std::array<const PpdName*, 4> fields = {&constraint.option1, &constraint.choice1,
                                                  &constraint.option2, &constraint.choice2};
    for (size_t f = 0; f < 4; ++f) {
      std::string_view name = fields[f]->view();
      if (!have_last[f] || last[f] != name) {
        auto [at, added] = ids.try_emplace(name, static_cast<std::uint32_t>(names.size()));
        if (added) names.push_back(name);
        if (names.size() > kMaxNames) return std::nullopt;
        last[f] = name;
        last_id[f] = at->second;
        have_last[f] = true;
      }
      name_ids.push_back(last_id[f]);
    }
  }
  std::vector<std::uint32_t> by_order(names.size());
  std::iota(by_order.begin(), by_order.end(), std::uint32_t{0});
  std::sort(by_order.begin(), by_order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<std::uint64_t> rank_of(names.size());
  for (size_t r = 0; r < by_order.size(); ++r) rank_of[by_order[r]] = r;
  std::vector<std::uint64_t> ranks(constraints.size());
  for (size_t i = 0; i < constraints.size(); ++i) {
    const std::uint32_t* id = &name_ids[i * 4];
    ranks[i] = rank_of[id[0]] << 48 | rank_of[id[1]] << 32 | rank_of[id[2]] << 16 | rank_of[id[3]];
  }
  return ranks;
}

// Files often list their constraints in order already. Otherwise the
// records (four names each) are sorted by position and then each is moved
// once, rather than moved at every step of the sort.
void SortConstraints(std::vector<PpdConstraint>& constraints) {
  auto less = [](const PpdConstraint& a, const PpdConstraint& b) {
    return PpdCompareConstraints(a, b) < 0;
  };
  if (std::is_sorted(constraints.begin(), constraints.end(), less)) return;
  std::vector<size_t> order(constraints.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Every name lies zero-padded in its field, so comparing the names in
  // turn orders the records as comparing them whole does; equal records keep
  // their file order.
  if (auto ranks = ConstraintRanks(constraints)) {
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return (*ranks)[a] != (*ranks)[b] ? (*ranks)[a] < (*ranks)[b] : a < b;
    });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(constraints[a], constraints[b]); });
  }
  // Position i takes the record from order[i], cycle by cycle, in place.
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    PpdConstraint held = constraints[start];
    size_t at = start;
    while (order[at] != start) {
      size_t from = order[at];
      constraints[at] = constraints[from];
      order[at] = at;
      at = from;
    }
    constraints[at] = held;
    order[at] = at;
  }
}

// Lookup structures used once the file is complete.
void Finish(PpdFile* ppd) {
  PpdOptionIndex index;
  for (PpdGroup& group : ppd->groups) {
    for (PpdOption& option : group.options) index.sorted.push_back(&option);
  }
  std::stable_sort(
      index.sorted.begin(), index.sorted.end(),
      [](const PpdOption* a, const PpdOption* b) { return PpdCompareOptions(*a, *b) < 0; });
  auto link_choices = [](PpdGroup& group, auto& self) -> void {
    for (PpdOption& option : group.options) {
      for (PpdChoice& choice : option.choices) choice.option = &option;
    }
    for (PpdGroup& subgroup : group.subgroups) self(subgroup, self);
  };
  for (PpdGroup& group : ppd->groups) link_choices(group, link_choices);
  ppd->options = std::move(index);
  for (auto& custom : ppd->custom_options)
    custom->option = PpdFindOption(ppd, custom->keyword.c_str());
  SortConstraints(ppd->constraints);
  ppd->marked.clear();
}

std::unique_ptr<PpdFile> Parse(cups_file_t* fp,
                               std::optional<std::chrono::steady_clock::time_point> until) {
  CupsGlobals& globals = GetCupsGlobals();
  PpdLine line;
  line.ahead.until = until;
  int mask = PpdReadLine(fp, line, false);
  if (mask == 0 || line.keyword != "PPD-Adobe" || !line.value || !line.value->starts_with("4"sv)) {
    if (globals.ppd_status == kPpdOk) PpdSetStatus(kPpdMissingPpdAdobe4);
    return nullptr;
  }

  auto ppd = std::make_unique<PpdFile>();
  PpdParser parser(ppd.get(), globals.ppd_conform == kPpdConformStrict);
  // The shortest constraint line ("*UIConstraints: *A *B") takes 21 bytes.
  // Bounded, so a huge or sparse file cannot ask for more than a real one needs.
  constexpr size_t kMaxConstraintRoom = size_t{1} << 20;
  if (struct stat info; cupsFileCompression(fp) == 0 && fstat(cupsFileNumber(fp), &info) == 0 &&
                        S_ISREG(info.st_mode))
    parser.constraint_room = std::min(static_cast<size_t>(info.st_size) / 21, kMaxConstraintRoom);
  while ((mask = PpdReadLine(fp, line, true)) != 0) {
    if (!line.value && !ValueOptional(line.keyword)) {
      PpdSetStatus(kPpdMissingValue);
      return nullptr;
    }
    if (parser.ui_keyword) {
      parser.option = nullptr;
      parser.ui_keyword = false;
    }
    if (!parser.option && HasKeywordOptionValue(mask) &&
        (line.keyword == "PageRegion" || line.keyword == "PageSize")) {
      if (!HandlePageSizeOutsideUi(parser, line)) return nullptr;
    }
    if (!Dispatch(parser, line, mask)) return nullptr;
    if (line.value) {
      PpdAttribute* attr = PpdAddAttr(ppd.get(), line.keyword.c_str(), line.option.c_str(), "",
                                      std::move(line.value));
      if (attr && !line.text.empty()) parser.SetText(attr->text, line.text);
      line.value.reset();
    }
  }
  if (globals.ppd_status != kPpdOk) return nullptr;
  Finish(ppd.get());
  return ppd;
}

}  // namespace

std::unique_ptr<PpdFile> PpdParse(cups_file_t* fp,
                                  std::optional<std::chrono::steady_clock::time_point> until) {
  PpdSetStatusAtLine(kPpdOk, 0);
  if (!fp) {
    PpdSetStatus(kPpdNullFile);
    return nullptr;
  }
  try {
    return Parse(fp, until);
  } catch (const std::bad_alloc&) {
    PpdSetStatus(kPpdAllocError);
    return nullptr;
  }
}

}  // namespace lumivex
