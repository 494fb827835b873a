// The printcap fuzzer's seeds and every input on which it found a fault run
// through the same round-trip check, in both syntaxes, so that a fixed fault
// stays fixed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "printcap_round_trip.h"
#include "printsys/printcap/printcap.h"

namespace {

void CheckAll(const std::string& dir, const char* suffix) {
  REQUIRE_SANDBOX();
  const std::string work = harness::ScratchDir("printcap-fuzz");
  ASSERT_EQ(chdir(work.c_str()), 0);
  int checked = 0;
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.find(suffix) == std::string::npos) continue;
    SCOPED_TRACE(name);
    const std::string input = harness::ReadFile(dir + "/" + name);
    for (int syntax : {lumivex::kPrintcapLprngSyntax, lumivex::kPrintcapBsdSyntax})
      EXPECT_EQ(printcap_round_trip::Check(input, syntax), "") << "syntax " << syntax;
    checked++;
  }
  EXPECT_GT(checked, 0) << dir;
}

TEST(PrintcapFuzzSeeds, ReadBackTheSameInBothSyntaxes) {
  CheckAll(harness::SourcePath("tests/fuzz/printcap_seeds"), ".printcap");
}

TEST(PrintcapFuzzCrashes, ReproducersReadBackTheSame) {
  REQUIRE_SANDBOX();
  const std::string work = harness::ScratchDir("printcap-fuzz");
  ASSERT_EQ(chdir(work.c_str()), 0);
  harness::ReplayFuzzInputs(
      "tests/fuzz/printcap_seeds", harness::NameSuffix(".printcap"), [](const std::string& input) {
        std::string faults;
        for (int syntax : {lumivex::kPrintcapLprngSyntax, lumivex::kPrintcapBsdSyntax})
          faults += printcap_round_trip::Check(input, syntax);
        return faults;
      });
}

}  // namespace
