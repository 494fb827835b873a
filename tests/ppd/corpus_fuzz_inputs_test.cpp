// The fuzzer's seeds and every crash reproducer it has found run through the
// parser in both conformance levels: each gives its status and leaves a
// consistent file, so a fixed crash stays fixed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "corpus_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "ppd/ppd.h"

namespace lumivex {
namespace {

struct Result {
  int status;
  std::string fault;
};

Result Parse(const std::string& path, int conformance) {
  PpdSetConformance(conformance);
  PpdFilePtr ppd = PpdOpenFile(path.c_str());
  Result result{PpdLastError(nullptr), {}};
  if (ppd) {
    result.fault = corpus::CheckPpdInvariants(*ppd);
    if (result.fault.empty()) result.fault = corpus::CheckUtf8Texts(*ppd);
    if (result.status != kPpdOk) result.fault = "opened with a status";
  } else if (result.status <= kPpdOk || result.status > kPpdBadCustomParam) {
    result.fault = "failed without a status";
  }
  PpdClose(std::move(ppd));
  PpdSetConformance(kPpdConformRelaxed);
  return result;
}

TEST(PpdFuzzSeeds, GiveTheirStatusInBothConformanceLevels) {
  struct Expected {
    int relaxed;
    int strict;
  };
  // Hand-written seeds with a defect; every other seed opens in relaxed conformance.
  const std::map<std::string, Expected> defects = {
      {"err-asterisk.ppd", {kPpdMissingAsterisk, kPpdMissingAsterisk}},
      {"err-constraints.ppd", {kPpdBadUiConstraints, kPpdBadUiConstraints}},
      {"err-control.ppd", {kPpdIllegalMainKeyword, kPpdIllegalCharacter}},
      {"err-custom-param.ppd", {kPpdBadCustomParam, kPpdBadCustomParam}},
      {"err-long-line.ppd", {kPpdLineTooLong, kPpdLineTooLong}},
      {"err-nested-group.ppd", {kPpdNestedOpenGroup, kPpdNestedOpenGroup}},
      {"err-nested-ui.ppd", {kPpdOk, kPpdNestedOpenUi}},
      {"err-no-header.ppd", {kPpdMissingPpdAdobe4, kPpdIllegalWhitespace}},
      {"err-no-value.ppd", {kPpdMissingValue, kPpdMissingValue}},
  };
  const std::string dir = harness::SourcePath("tests/fuzz/ppd_seeds");
  const std::vector<std::string> seeds = harness::ListDir(dir);
  ASSERT_FALSE(seeds.empty()) << dir;
  for (const std::string& name : seeds) {
    SCOPED_TRACE(name);
    auto it = defects.find(name);
    Result relaxed = Parse(dir + "/" + name, kPpdConformRelaxed);
    EXPECT_EQ(relaxed.status, it == defects.end() ? kPpdOk : it->second.relaxed);
    EXPECT_EQ(relaxed.fault, "");
    Result strict = Parse(dir + "/" + name, kPpdConformStrict);
    if (it != defects.end()) {
      EXPECT_EQ(strict.status, it->second.strict);
    }
    EXPECT_EQ(strict.fault, "");
  }
}

TEST(PpdFuzzCrashes, ReproducersParseCleanly) {
  harness::ReplayFuzzInputFiles(
      "tests/fuzz/ppd_seeds", harness::NameSuffix(".ppd"), [](const std::string& path) {
        return Parse(path, kPpdConformRelaxed).fault + Parse(path, kPpdConformStrict).fault;
      });
}

}  // namespace
}  // namespace lumivex
