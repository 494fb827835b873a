// Real PPD files from Debian's printer-driver packages (scripts/fetch-ppd-corpus):
// each must open, or fail with the status its defect calls for, without a
// crash, a leak or a sanitizer report, into a consistent file whose display
// texts are UTF-8; a sample is also read in strict conformance. The corpus is
// split into shards so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_checks.h"
#include "harness/sandbox.h"
#include "ppd/ppd.h"

namespace lumivex {
namespace {

struct CorpusFile {
  std::string path;   // relative to the corpus directory
  std::string flags;  // "gzip", "empty", "crlf", "sjis", "custom", comma-separated

  bool Has(const std::string& flag) const {
    return ("," + flags + ",").find("," + flag + ",") != std::string::npos;
  }
};

constexpr int kShards = 16;

std::string CorpusDir() {
  if (const char* dir = std::getenv("LUMIVEX_PPD_CORPUS"); dir && *dir) return dir;
  return harness::SourcePath("corpus/ppd");
}

std::optional<std::vector<CorpusFile>> LoadManifest() {
  std::ifstream in(CorpusDir() + "/MANIFEST.tsv");
  if (!in) return std::nullopt;
  std::vector<CorpusFile> files;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    files.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return files;
}

struct Expected {
  int status;
  int line;  // checked when not 0
};

// Files whose defects the parser must reject.
Expected ExpectedOutcome(const CorpusFile& file) {
  struct Defect {
    const char* path;
    Expected expected;
  };
  // A translation line of the zh_TW section lost its ":" to a broken UTF-8
  // sequence, so it has no value.
  static const char kGestetner[] = "openprinting-ppds/openprinting/Gestetner/PS/Gestetner-";
  static const std::vector<Defect> defects = {
      {"DSc1030_PS.ppd", {kPpdMissingValue, 4295}}, {"DSc1045_PS.ppd", {kPpdMissingValue, 4868}},
      {"DSc1060_PS.ppd", {kPpdMissingValue, 4815}}, {"DSm1525_PS.ppd", {kPpdMissingValue, 3724}},
      {"DSm1530_PS.ppd", {kPpdMissingValue, 3724}}, {"DSm1533_PS.ppd", {kPpdMissingValue, 3724}},
  };
  for (const Defect& defect : defects)
    if (file.path == kGestetner + std::string(defect.path)) return defect.expected;
  // A PJL line left outside its quoted value.
  if (file.path == "printer-driver-postscript-hp/hplip/HP/hp-color_laserjet_mfp_e78635-ps.ppd")
    return {kPpdMissingAsterisk, 789};
  // Empty gzip streams named like PPDs: no header line.
  if (file.Has("empty")) return {kPpdMissingPpdAdobe4, 0};
  return {kPpdOk, 0};
}

struct Outcome {
  bool opened;
  int status;
  int line;
  std::string fault;  // broken invariant of an opened file
};

Outcome Open(const std::string& path, int conformance) {
  PpdSetConformance(conformance);
  PpdFilePtr ppd = PpdOpenFile(path.c_str());
  Outcome outcome{ppd != nullptr, 0, 0, {}};
  outcome.status = PpdLastError(&outcome.line);
  if (ppd) outcome.fault = corpus::CheckPpdInvariants(*ppd);
  if (ppd && outcome.fault.empty()) outcome.fault = corpus::CheckUtf8Texts(*ppd);
  PpdClose(std::move(ppd));
  PpdSetConformance(kPpdConformRelaxed);
  return outcome;
}

class PpdCorpus : public testing::TestWithParam<int> {};

TEST_P(PpdCorpus, EveryFileOpensOrFailsWithItsStatus) {
  auto files = LoadManifest();
  if (!files) GTEST_SKIP() << "PPD corpus not fetched: run scripts/fetch-ppd-corpus";

  const std::string dir = CorpusDir();
  std::vector<std::string> faults;
  int parsed = 0;
  for (size_t i = GetParam(); i < files->size(); i += kShards) {
    const CorpusFile& file = (*files)[i];
    const std::string path = dir + "/" + file.path;
    const Expected expected = ExpectedOutcome(file);
    ++parsed;

    Outcome relaxed = Open(path, kPpdConformRelaxed);
    std::ostringstream fault;
    if (relaxed.opened != (expected.status == kPpdOk) || relaxed.status != expected.status ||
        (expected.line && relaxed.line != expected.line)) {
      fault << file.path << ": status " << relaxed.status << " (" << PpdErrorString(relaxed.status)
            << ") at line " << relaxed.line << ", expected " << expected.status;
      if (expected.line) fault << " at line " << expected.line;
    } else if (!relaxed.fault.empty()) {
      fault << file.path << ": " << relaxed.fault;
    }

    // Strict conformance takes the same paths for nearly every file; a sample
    // and the unusual files must still open or fail cleanly.
    if ((i / kShards) % 8 == 0 || file.Has("gzip") || file.Has("sjis")) {
      Outcome strict = Open(path, kPpdConformStrict);
      if (strict.opened ? strict.status != kPpdOk || !strict.fault.empty()
                        : strict.status <= kPpdOk || strict.status > kPpdBadCustomParam) {
        fault << (fault.tellp() ? "; " : "") << file.path << " (strict): status " << strict.status
              << " at line " << strict.line << (strict.fault.empty() ? "" : ", ") << strict.fault;
      }
    }
    if (fault.tellp()) faults.push_back(fault.str());
  }

  std::ostringstream report;
  for (size_t i = 0; i < faults.size() && i < 25; ++i) report << "  " << faults[i] << "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << parsed << " files:\n" << report.str();
}

INSTANTIATE_TEST_SUITE_P(Shards, PpdCorpus, testing::Range(0, kShards));

}  // namespace
}  // namespace lumivex
