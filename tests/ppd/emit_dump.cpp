#include "emit_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd/emit.h"
#include "ppd/jcl.h"
#include "ppd/ppd.h"
#include "ppd_test_util.h"

namespace emit_dump {

using namespace lumivex;

namespace {

// One unit of feature code per collected choice (a block, or a code in the
// ExitServer and JCLSetup sections) with its option's order; none when the
// text does not split so.
std::optional<std::vector<Units>> Split(PpdFile* ppd, int section,
                                        const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::vector<PpdChoice*> choices = PpdCollect(ppd, section);
  std::vector<std::string> pieces;
  if (section == kPpdOrderExit || section == kPpdOrderJcl) {
    std::string joined;
    for (PpdChoice* choice : choices) {
      pieces.push_back(choice->code.value_or(""));
      joined += pieces.back();
    }
    if (joined != *text) return std::nullopt;
  } else {
    const std::string start = "[{\n%%BeginFeature: ";
    for (size_t pos = 0; pos < text->size();) {
      size_t next = text->find(start, pos + 1);
      if (next == std::string::npos) next = text->size();
      pieces.push_back(text->substr(pos, next - pos));
      pos = next;
    }
  }
  if (pieces.size() != choices.size()) return std::nullopt;
  Units units;
  for (size_t i = 0; i < pieces.size(); ++i)
    units.push_back({choices[i]->option->order, pieces[i]});
  // The variants in which the page size went out through the other option
  // of the pair, or not at all.
  std::vector<Units> variants = {units};
  for (size_t i = 0; i < choices.size(); ++i) {
    std::string keyword = choices[i]->option->keyword.str();
    if (keyword != "PageSize" && keyword != "PageRegion") continue;
    const char* other_keyword = keyword == "PageSize" ? "PageRegion" : "PageSize";
    PpdOption* other = PpdFindOption(ppd, other_keyword);
    PpdChoice* twin = other ? PpdFindChoice(other, choices[i]->choice.c_str()) : nullptr;
    if (twin) {
      Units swapped = units;
      std::string code = twin->code.value_or("");
      if (section == kPpdOrderExit || section == kPpdOrderJcl) {
        swapped[i] = {other->order, code};
      } else {
        std::string block = "[{\n%%BeginFeature: *" + std::string(other_keyword) + " " +
                            twin->choice.str() + "\n" + code;
        if (!code.empty() && code.back() != '\n') block += '\n';
        swapped[i] = {other->order, block + "%%EndFeature\n} stopped cleartomark\n"};
      }
      std::stable_sort(swapped.begin(), swapped.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      variants.push_back(swapped);
    }
    Units dropped = units;
    dropped.erase(dropped.begin() + static_cast<long>(i));
    variants.push_back(dropped);
  }
  return variants;
}

}  // namespace

std::optional<OurTexts> Ours(const std::string& path, const Options& options) {
  PpdFilePtr ppd = PpdOpenFile(path.c_str());
  if (!ppd) return std::nullopt;
  PpdMarkDefaults(ppd.get());
  for (const auto& [name, value] : options) PpdMarkOption(ppd.get(), name.c_str(), value.c_str());
  OurTexts texts;
  for (int section = 0; section <= 5; ++section) {
    std::string name = std::to_string(section);
    texts[name] = PpdEmitString(ppd.get(), section, 0.0f);
    if (auto units = Split(ppd.get(), section, texts[name])) texts.units[name] = *units;
  }
  texts["jcl"] = ppdtest::Captured(
      [&](FILE* out) { PpdEmitJCL(ppd.get(), out, 42, "alice", "/home/alice/report.ps"); });
  if (texts.units.count("3")) texts.units["jcl"] = texts.units["3"];
  texts["jclend"] = ppdtest::Captured([&](FILE* out) { PpdEmitJCLEnd(ppd.get(), out); });
  return texts;
}

Dump Parse(const std::string& output) {
  Dump dump;
  std::optional<Texts>* current = nullptr;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("== ", 0) == 0) {
      std::string path = line.substr(3);
      bool unreadable = path.size() > 11 && path.ends_with(" unreadable");
      if (unreadable) path.resize(path.size() - 11);
      current = &dump[path];
      if (!unreadable) *current = Texts{};
      continue;
    }
    if (!current || !*current || line.rfind("-- ", 0) != 0) break;
    size_t blank = line.find(' ', 3);
    std::string name = line.substr(3, blank - 3);
    std::string length = line.substr(blank + 1);
    if (length == "none") {
      (**current)[name] = std::nullopt;
      continue;
    }
    size_t size = std::stoul(length);
    (**current)[name] = output.substr(pos, size);
    pos += size + 1;
  }
  return dump;
}

Dump Reference(const std::vector<std::string>& paths, const Options& options) {
  harness::RunOptions run;
  run.argv = {harness::TestProgram("cups_emit_reference")};
  for (const auto& [name, value] : options) {
    run.argv.push_back("-o");
    run.argv.push_back(name + "=" + value);
  }
  for (const std::string& path : paths) run.stdin_data += path + "\n";
  run.timeout_ms = 600000;
  return Parse(harness::Run(run).out);
}

}  // namespace emit_dump

namespace emit_dump {

namespace {

bool SameUpToEqualOrders(const std::string& ours, const Units& units, const std::string& theirs) {
  if (ours.size() != theirs.size()) return false;
  std::string joined;
  for (const auto& unit : units) joined += unit.second;
  size_t at = joined.empty() ? std::string::npos : ours.find(joined);
  if (at == std::string::npos) return ours == theirs;
  if (ours.compare(0, at, theirs, 0, at) != 0) return false;
  size_t tail = at + joined.size();
  if (ours.compare(tail, std::string::npos, theirs, tail, std::string::npos) != 0) return false;
  size_t pos = at;
  for (size_t run = 0; run < units.size();) {
    size_t run_end = run;
    while (run_end < units.size() && units[run_end].first == units[run].first) ++run_end;
    std::vector<std::string> left;
    for (size_t i = run; i < run_end; ++i) left.push_back(units[i].second);
    // Longest first, so that a unit that begins another is tried last.
    std::sort(left.begin(), left.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    while (!left.empty()) {
      auto match = std::find_if(left.begin(), left.end(), [&](const std::string& unit) {
        return theirs.compare(pos, unit.size(), unit) == 0;
      });
      if (match == left.end()) return false;
      pos += match->size();
      left.erase(match);
    }
    run = run_end;
  }
  return pos == tail;
}

std::string Joined(const Units& units) {
  std::string joined;
  for (const auto& unit : units) joined += unit.second;
  return joined;
}

}  // namespace

bool SameUpToIntendedDifferences(const std::string& ours, const std::vector<Units>& variants,
                                 const std::string& theirs) {
  if (variants.empty()) return ours == theirs;
  std::string joined = Joined(variants.front());
  size_t at = ours.find(joined);
  if (at == std::string::npos) return ours == theirs;
  for (const Units& variant : variants) {
    std::string text = ours;
    text.replace(at, joined.size(), Joined(variant));
    if (SameUpToEqualOrders(text, variant, theirs)) return true;
  }
  return false;
}

}  // namespace emit_dump
