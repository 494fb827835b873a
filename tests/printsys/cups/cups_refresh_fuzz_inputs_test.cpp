// The refresh fuzzer's seeds (answers of the real cupsd among them) and every
// reproducer it has found keep the queue model's invariants.
#include <gtest/gtest.h>

#include "cups_refresh_fuzz_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(cups_refresh_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(CupsRefreshFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/cups_refresh_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(CupsRefreshFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/cups_refresh_seeds", harness::NamePrefix("cups-refresh-"),
                            cups_refresh_fuzz::Exercise);
}

}  // namespace
