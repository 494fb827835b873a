// Feature code, JCL headers and trailers against libcups' own emission
// (ppdEmitString, ppdEmitJCL, ppdEmitJCLEnd in the cups_emit_reference
// program), byte for byte, over hand-written fixtures and every corpus file.
//
// Intended differences, taken out before comparing:
// - the "@PJL JOB NAME" and "@PJL RDYMSG" lines of a PJL header and trailer
//   are the suite's own (title and user without double quotes or control
//   characters, "READY" in the trailer), and libcups' "@PJL SET USERNAME"
//   line is not the suite's;
// - libcups sorts choices of equal OrderDependency in no stable order; the
//   suite keeps PPD order among them, so each run of equal order is compared
//   as a set of blocks (or codes);
// - the suite's rule for sending the page size as PageSize or PageRegion
//   differs from libcups' (RequiresPageRegion True with an input slot
//   without code, manual feed): libcups may send the other option's choice
//   of the same name, or none;
// - a backslash in a custom string parameter is escaped (libcups writes it
//   as it is, so a trailing one swallows the closing parenthesis), and the
//   text parameters of a custom JCL code lose double quotes and control
//   characters (CustomStringParameterIsEscaped, CustomJclCodeIsFilledAndDecoded);
// - custom parameters come in the order of their names, attributes in the
//   suite's own order; value options are the suite's and unknown to libcups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "emit_dump.h"
#include "harness/sandbox.h"

namespace {

using emit_dump::Dump;
using emit_dump::Options;
using emit_dump::Texts;

std::string CorpusDir() {
  if (const char* dir = std::getenv("LUMIVEX_PPD_CORPUS"); dir && *dir) return dir;
  return harness::SourcePath("corpus/ppd");
}

// Drops the suite's own PJL job lines.
std::string WithoutJobLines(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view piece(text.data() + pos, end - pos);
    if (!piece.starts_with("@PJL JOB NAME = ") && !piece.starts_with("@PJL RDYMSG DISPLAY = ") &&
        !piece.starts_with("@PJL SET USERNAME = "))
      out.append(piece);
    pos = end;
  }
  return out;
}

std::string Show(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "(none)";
}

// The differences between our texts and the oracle's for one file.
std::string Compare(const std::string& path, const std::optional<emit_dump::OurTexts>& ours,
                    const std::optional<Texts>& theirs) {
  // A file that our parser rejects is the parser tests' business (a few
  // corpus files have defects that libcups lets pass).
  if (!ours) return "";
  if (!theirs) return path + ": libcups could not open it\n";
  std::string report;
  for (const auto& [name, their_text] : *theirs) {
    std::optional<std::string> mine = ours->count(name) ? ours->at(name) : std::nullopt;
    std::optional<std::string> expected = their_text;
    if ((name == "jcl" || name == "jclend") && mine && expected) {
      mine = WithoutJobLines(*mine);
      expected = WithoutJobLines(*expected);
    }
    auto units = ours->units.find(name);
    if (mine && expected && units != ours->units.end() &&
        emit_dump::SameUpToIntendedDifferences(*mine, units->second, *expected))
      continue;
    if (mine != expected)
      report += path + " [" + name + "]:\n  ours   " + Show(mine) + "\n  libcups " +
                Show(expected) + "\n";
  }
  return report;
}

size_t kShownFaults = std::getenv("EMIT_ORACLE_ALL") ? 100000 : 10;

std::string CompareAll(const std::vector<std::string>& paths, const Options& options,
                       size_t* compared = nullptr) {
  Dump reference = emit_dump::Reference(paths, options);
  std::string report;
  size_t faults = 0;
  for (const std::string& path : paths) {
    auto found = reference.find(path);
    if (found == reference.end()) {
      report += path + ": no answer from the oracle\n";
      continue;
    }
    std::string diff = Compare(path, emit_dump::Ours(path, options), found->second);
    if (!diff.empty() && ++faults <= kShownFaults) report += diff;
  }
  if (compared) *compared = paths.size();
  if (faults > kShownFaults) report += "... " + std::to_string(faults) + " files differ\n";
  return report;
}

class EmitOracleTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(harness::TestProgram("cups_emit_reference").c_str(), X_OK) != 0)
      GTEST_FAIL() << "cups_emit_reference not built";
  }
};

// Every section, custom sizes and custom options, JCL header and trailer of a
// hand-written PPD, for each set of job options.
TEST_F(EmitOracleTest, FixtureMatchesLibcupsForEachOptionSet) {
  const std::string path = harness::SourcePath("tests/ppd/fixtures/emit-laser.ppd");
  const std::vector<Options> sets = {
      {},
      {{"PageSize", "Custom.300x400"}},
      {{"PageSize", "Custom.8.5x11in"}, {"ManualFeed", "True"}},
      {{"PageSize", "A4"}, {"InputSlot", "Tray2"}},
      {{"PageSize", "A4"}, {"InputSlot", "Tray2"}, {"ManualFeed", "True"}},
      {{"Watermark", "{Angle=45 Scale=1.5 Text=a(b)}"}},
      {{"Watermark", "Custom.-30"}},
      {{"JCLHold", "{Key=1234 Name=Bob}"}},
      {{"JCLEconomode", "True"}, {"Stamp", "Draft"}, {"Duplex", "DuplexNoTumble"}},
      {{"Halftone", "Coarse"}, {"Collate", "False"}, {"JCLHold", "Store"}},
  };
  for (const Options& options : sets) {
    std::string shown;
    for (const auto& [name, value] : options) shown += name + "=" + value + " ";
    EXPECT_EQ(CompareAll({path}, options), "") << shown;
  }
}

constexpr int kShards = 8;

class EmitCorpus : public testing::TestWithParam<int> {};

TEST_P(EmitCorpus, EverySectionAndJclMatchLibcups) {
  std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "PPD corpus not fetched: run scripts/fetch-ppd-corpus";
  std::vector<std::string> paths;
  std::string line;
  for (int i = 0; std::getline(manifest, line); ++i) {
    if (line.empty() || i % kShards != GetParam()) continue;
    std::string flags = line.substr(line.find('\t') + 1);
    if (flags.find("empty") != std::string::npos) continue;
    paths.push_back(CorpusDir() + "/" + line.substr(0, line.find('\t')));
  }
  size_t compared = 0;
  std::string report = CompareAll(paths, {}, &compared);
  EXPECT_TRUE(report.empty()) << report;
  EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, EmitCorpus, testing::Range(0, kShards));

}  // namespace
