// The catalogue fuzzer's seeds and every reproducer it has found keep the
// header reader's invariants.
#include <gtest/gtest.h>

#include "catalog_fuzz_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(catalog_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(CatalogFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/catalog_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(CatalogFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/catalog_seeds", harness::NamePrefix("catalog-"),
                            catalog_fuzz::Exercise);
}

}  // namespace
