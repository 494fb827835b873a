// Times our PPD parser against libcups' own reader over a corpus of PPD files
// and, with --compare, reports where the two disagree on a file: whether it
// opens (and the status), the options, the choices of each option and the
// page sizes.
//
//   ppd_bench [--repeat N] [--strict] [--only lumivex|libcups] [--compare FILE] CORPUS_DIR
//   ppd_bench [--strict] --dump PPD_FILE
//
// --only times one side alone (for a profiler). --dump lists the constraints
// and options of one file as each side sees them.
//
// CORPUS_DIR holds MANIFEST.tsv (one relative path per line, then a tab and
// flags), as scripts/fetch-ppd-corpus builds it.
#include <cups/ppd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ppd/ppd.h"

namespace {

struct Summary {
  bool opened = false;
  int status = 0;
  int line = 0;
  int groups = 0;
  int options = 0;
  int sizes = 0;
  int constraints = 0;
  std::vector<std::pair<std::string, int>> choices;  // option keyword, choice count; sorted
  std::vector<std::string> constraint_list;          // "o1 c1 o2 c2", sorted
};

std::string JoinConstraint(const char* o1, const char* c1, const char* o2, const char* c2) {
  return std::string(o1) + " " + c1 + " " + o2 + " " + c2;
}

Summary OursSummary(const std::string& path) {
  Summary s;
  lumivex::PpdFilePtr ppd = lumivex::PpdOpenFile(path.c_str());
  s.status = lumivex::PpdLastError(&s.line);
  if (!ppd) return s;
  s.opened = true;
  s.groups = static_cast<int>(ppd->groups.size());
  for (const auto& group : ppd->groups)
    for (const auto& option : group.options)
      s.choices.emplace_back(option.keyword.str(), static_cast<int>(option.choices.size()));
  s.options = static_cast<int>(s.choices.size());
  s.sizes = static_cast<int>(ppd->sizes.size());
  s.constraints = static_cast<int>(ppd->constraints.size());
  for (const auto& c : ppd->constraints)
    s.constraint_list.push_back(
        JoinConstraint(c.option1.c_str(), c.choice1.c_str(), c.option2.c_str(), c.choice2.c_str()));
  std::sort(s.constraint_list.begin(), s.constraint_list.end());
  std::sort(s.choices.begin(), s.choices.end());
  lumivex::PpdClose(std::move(ppd));
  return s;
}

void AddCupsGroup(Summary& s, const ppd_group_t& group) {
  for (int i = 0; i < group.num_options; ++i)
    s.choices.emplace_back(group.options[i].keyword, group.options[i].num_choices);
  for (int i = 0; i < group.num_subgroups; ++i) AddCupsGroup(s, group.subgroups[i]);
}

Summary CupsSummary(const std::string& path) {
  Summary s;
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  s.status = ppdLastError(&s.line);
  if (!ppd) return s;
  s.opened = true;
  s.groups = ppd->num_groups;
  for (int i = 0; i < ppd->num_groups; ++i) AddCupsGroup(s, ppd->groups[i]);
  s.options = static_cast<int>(s.choices.size());
  s.sizes = ppd->num_sizes;
  s.constraints = ppd->num_consts;
  for (int i = 0; i < ppd->num_consts; ++i) {
    const ppd_const_t& c = ppd->consts[i];
    s.constraint_list.push_back(JoinConstraint(c.option1, c.choice1, c.option2, c.choice2));
  }
  std::sort(s.constraint_list.begin(), s.constraint_list.end());
  std::sort(s.choices.begin(), s.choices.end());
  ppdClose(ppd);
  return s;
}

// The differences between two summaries of one file, one "what: ours vs cups" each.
std::vector<std::string> Compare(const Summary& ours, const Summary& cups) {
  std::vector<std::string> out;
  auto add = [&](const std::string& what, auto a, auto b) {
    if (a == b) return;
    std::ostringstream line;
    line << what << ": " << a << " vs " << b;
    out.push_back(line.str());
  };
  add("opened", ours.opened, cups.opened);
  add("status", ours.status, cups.status);
  if (!ours.opened || !cups.opened) {
    if (ours.status == cups.status && ours.status != 0) add("line", ours.line, cups.line);
    return out;
  }
  add("groups", ours.groups, cups.groups);
  add("options", ours.options, cups.options);
  add("sizes", ours.sizes, cups.sizes);
  add("constraints", ours.constraints, cups.constraints);
  std::map<std::string, int> theirs;
  for (const auto& [keyword, count] : cups.choices) theirs[keyword] += count;
  std::map<std::string, int> mine;
  for (const auto& [keyword, count] : ours.choices) mine[keyword] += count;
  for (const auto& [keyword, count] : mine) {
    auto it = theirs.find(keyword);
    add("choices of " + keyword, count, it == theirs.end() ? -1 : it->second);
  }
  for (const auto& [keyword, count] : theirs)
    if (!mine.count(keyword)) add("choices of " + keyword, -1, count);
  return out;
}

void Dump(const char* side, const Summary& s) {
  printf("== %s: opened %d, status %d, line %d, %d groups, %d options, %d sizes, %d constraints\n",
         side, s.opened, s.status, s.line, s.groups, s.options, s.sizes, s.constraints);
  for (const auto& [keyword, count] : s.choices)
    printf("option %s: %d choices\n", keyword.c_str(), count);
  for (const auto& c : s.constraint_list) printf("constraint %s\n", c.c_str());
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  bool strict = false;
  std::string compare_path;
  std::string dump_path;
  std::string only;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--compare" && i + 1 < argc) {
      compare_path = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--dump" && i + 1 < argc) {
      dump_path = argv[++i];
    } else if (dir.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      std::cerr << "usage: ppd_bench [--repeat N] [--strict] [--only lumivex|libcups] [--compare "
                   "FILE] CORPUS_DIR\n"
                   "       ppd_bench [--strict] --dump PPD_FILE\n";
      return 2;
    }
  }
  lumivex::PpdSetConformance(strict ? lumivex::kPpdConformStrict : lumivex::kPpdConformRelaxed);
  ppdSetConformance(strict ? PPD_CONFORM_STRICT : PPD_CONFORM_RELAXED);
  if (!dump_path.empty()) {
    Dump("lumivex", OursSummary(dump_path));
    Dump("libcups", CupsSummary(dump_path));
    return 0;
  }
  if (dir.empty()) {
    std::cerr << "usage: ppd_bench [--repeat N] [--strict] [--only lumivex|libcups] [--compare "
                 "FILE] CORPUS_DIR\n"
                 "       ppd_bench [--strict] --dump PPD_FILE\n";
    return 2;
  }

  std::vector<std::string> files;
  {
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    if (!manifest) {
      std::cerr << "ppd_bench: no " << dir << "/MANIFEST.tsv\n";
      return 1;
    }
    std::string line;
    while (std::getline(manifest, line))
      if (!line.empty()) files.push_back(dir + "/" + line.substr(0, line.find('\t')));
  }

  // Bring the files into the page cache so that neither side pays for the disk.
  size_t bytes = 0;
  {
    std::vector<char> buffer(1 << 16);
    for (const auto& path : files) {
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) continue;
      for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), f)) > 0;) bytes += n;
      fclose(f);
    }
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration ours_best = Clock::duration::max(), cups_best = Clock::duration::max();
  int ours_ok = 0, cups_ok = 0;
  for (int r = 0; r < repeat; ++r) {
    // Alternate which side runs first, so that neither profits from the other's warm-up.
    for (int side = 0; side < 2; ++side) {
      bool ours_now = (side == 0) == (r % 2 == 0);
      if (!only.empty() && (only == "lumivex") != ours_now) continue;
      int ok = 0;
      auto start = Clock::now();
      for (const auto& path : files) {
        if (ours_now) {
          lumivex::PpdFilePtr ppd = lumivex::PpdOpenFile(path.c_str());
          ok += ppd != nullptr;
          lumivex::PpdClose(std::move(ppd));
        } else {
          ppd_file_t* ppd = ppdOpenFile(path.c_str());
          ok += ppd != nullptr;
          ppdClose(ppd);
        }
      }
      auto elapsed = Clock::now() - start;
      (ours_now ? ours_best : cups_best) = std::min(ours_now ? ours_best : cups_best, elapsed);
      (ours_now ? ours_ok : cups_ok) = ok;
    }
  }

  printf("files: %zu (%.1f MB), conformance %s, best of %d runs\n", files.size(), bytes / 1e6,
         strict ? "strict" : "relaxed", repeat);
  if (only != "libcups")
    printf("lumivex: %8.3f s  %7.1f MB/s  %zu opened\n", Seconds(ours_best),
           bytes / 1e6 / Seconds(ours_best), static_cast<size_t>(ours_ok));
  if (only != "lumivex")
    printf("libcups: %8.3f s  %7.1f MB/s  %zu opened\n", Seconds(cups_best),
           bytes / 1e6 / Seconds(cups_best), static_cast<size_t>(cups_ok));
  if (only.empty())
    printf("ratio lumivex/libcups: %.2f\n", Seconds(ours_best) / Seconds(cups_best));

  if (compare_path.empty()) return 0;
  std::ofstream out(compare_path);
  std::map<std::string, int> kinds;  // what differs -> number of files
  int differing = 0;
  for (const auto& path : files) {
    std::vector<std::string> diffs = Compare(OursSummary(path), CupsSummary(path));
    if (diffs.empty()) continue;
    ++differing;
    std::string seen;
    for (const auto& d : diffs) {
      out << path.substr(dir.size() + 1) << ": " << d << "\n";
      std::string kind = d.substr(0, d.find(':'));
      if (kind.rfind("choices of ", 0) == 0) kind = "choices";
      if (seen.find("|" + kind + "|") == std::string::npos) {
        ++kinds[kind];
        seen += "|" + kind + "|";
      }
    }
  }
  printf("files where lumivex and libcups disagree: %d (details in %s)\n", differing,
         compare_path.c_str());
  for (const auto& [kind, count] : kinds) printf("  %-12s %d files\n", kind.c_str(), count);
  return 0;
}
