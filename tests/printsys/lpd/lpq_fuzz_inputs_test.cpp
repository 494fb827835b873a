// The lpq fuzzer's seeds (real outputs of the peers among them) and every
// reproducer it has found keep the parsers' invariants.
#include <gtest/gtest.h>

#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "lpq_fuzz_checks.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(lpq_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(LpqFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/lpq_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(LpqFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/lpq_seeds", harness::NamePrefix("lpq-"),
                            lpq_fuzz::Exercise);
}

}  // namespace
