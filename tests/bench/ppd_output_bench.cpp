// Times the PPD engine's output against libcups over a corpus of PPD files:
//
// - emission: every section (ppdEmitString / PpdEmitString, sections 0..5)
//   of every file with its defaults marked; only the emitting is timed, the
//   files are opened and marked outside the clock;
// - catalogue: the header of every file read as the catalogue reads it
//   (PpdCatalogReadEntry, then the catalogue's sort), against the least any
//   header reader does: every line of every file through libcups'
//   cupsFileGets (files without the suite's end marker are read to the end).
//
//   ppd_output_bench [--repeat N] CORPUS_DIR
#include <cups/file.h>
#include <cups/ppd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ppd/catalog.h"
#include "ppd/emit.h"
#include "ppd/ppd.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kEmitRounds = 4;  // emissions of each file per run, to lift them above the clock

Clock::duration EmitOurs(const std::vector<std::string>& files, size_t& bytes) {
  Clock::duration total{};
  bytes = 0;
  for (const auto& path : files) {
    lumivex::PpdFilePtr ppd = lumivex::PpdOpenFile(path.c_str());
    if (!ppd) continue;
    lumivex::PpdMarkDefaults(ppd.get());
    auto start = Clock::now();
    for (int round = 0; round < kEmitRounds; ++round)
      for (int section = 0; section <= 5; ++section)
        if (auto text = lumivex::PpdEmitString(ppd.get(), section, 0.0f)) bytes += text->size();
    total += Clock::now() - start;
  }
  return total;
}

Clock::duration EmitCups(const std::vector<std::string>& files, size_t& bytes) {
  Clock::duration total{};
  bytes = 0;
  for (const auto& path : files) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) continue;
    ppdMarkDefaults(ppd);
    auto start = Clock::now();
    for (int round = 0; round < kEmitRounds; ++round) {
      for (int section = 0; section <= 5; ++section) {
        char* text = ppdEmitString(ppd, static_cast<ppd_section_t>(section), 0.0f);
        if (text) bytes += strlen(text);
        free(text);
      }
    }
    total += Clock::now() - start;
    ppdClose(ppd);
  }
  return total;
}

Clock::duration Catalogue(const std::vector<std::string>& files) {
  auto start = Clock::now();
  std::vector<lumivex::PpdCatalogEntry> entries(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    lumivex::PpdCatalogReadEntry(files[i].c_str(), &entries[i]);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return lumivex::PpdCatalogCompare(a, b) < 0;
  });
  return Clock::now() - start;
}

Clock::duration HeaderLines(const std::vector<std::string>& files, size_t& lines) {
  auto start = Clock::now();
  lines = 0;
  char line[512];
  for (const auto& path : files) {
    cups_file_t* fp = cupsFileOpen(path.c_str(), "r");
    if (!fp) continue;
    while (cupsFileGets(fp, line, sizeof line)) ++lines;
    cupsFileClose(fp);
  }
  return Clock::now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
    } else if (dir.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      std::cerr << "usage: ppd_output_bench [--repeat N] CORPUS_DIR\n";
      return 2;
    }
  }
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  if (dir.empty() || !manifest) {
    std::cerr << "ppd_output_bench: no " << dir << "/MANIFEST.tsv\n";
    return 1;
  }
  std::vector<std::string> files;
  for (std::string line; std::getline(manifest, line);)
    if (!line.empty()) files.push_back(dir + "/" + line.substr(0, line.find('\t')));

  Clock::duration ours = Clock::duration::max(), cups = ours, catalogue = ours, headers = ours;
  size_t our_bytes = 0, cups_bytes = 0, lines = 0;
  for (int r = 0; r < repeat; ++r) {
    // Alternate the order, so that neither side profits from the other's warm-up.
    if (r % 2 == 0) {
      ours = std::min(ours, EmitOurs(files, our_bytes));
      cups = std::min(cups, EmitCups(files, cups_bytes));
      headers = std::min(headers, HeaderLines(files, lines));
      catalogue = std::min(catalogue, Catalogue(files));
    } else {
      cups = std::min(cups, EmitCups(files, cups_bytes));
      ours = std::min(ours, EmitOurs(files, our_bytes));
      catalogue = std::min(catalogue, Catalogue(files));
      headers = std::min(headers, HeaderLines(files, lines));
    }
  }
  printf("files: %zu, best of %d runs\n", files.size(), repeat);
  printf("emission, every section x%d with defaults marked:\n", kEmitRounds);
  printf("  lumivex: %8.3f s  %zu bytes\n", Seconds(ours), our_bytes);
  printf("  libcups: %8.3f s  %zu bytes\n", Seconds(cups), cups_bytes);
  printf("  ratio lumivex/libcups: %.2f (goal: at most 1.0)\n", Seconds(ours) / Seconds(cups));
  printf("catalogue of every file:\n");
  printf("  catalogue:           %8.3f s\n", Seconds(catalogue));
  printf("  header lines alone:  %8.3f s  %zu lines (cupsFileGets)\n", Seconds(headers), lines);
  printf("  ratio catalogue/header lines: %.2f (goal: under 2)\n",
         Seconds(catalogue) / Seconds(headers));
  return 0;
}
