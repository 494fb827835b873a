// The PPD copy fuzzer's seeds and every reproducer it has found keep the
// invariants.
#include <gtest/gtest.h>

#include "cups_ppd_copy_fuzz_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(cups_ppd_copy_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(CupsPpdCopyFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/ppd_copy_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(CupsPpdCopyFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/ppd_copy_seeds", harness::NamePrefix("ppd-copy-"),
                            cups_ppd_copy_fuzz::Exercise);
}

}  // namespace
