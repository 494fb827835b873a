// The configuration fuzzer's seeds and the reproducers it found run through
// the same round trip: load, save, read back, reload.
#include <gtest/gtest.h>

#include <string>

#include "config/config_round_trip.h"
#include "harness/sandbox.h"

namespace {

TEST(ConfigFuzzSeeds, RoundTripCleanly) {
  REQUIRE_SANDBOX();
  int replayed = 0;
  for (const char* dir : {"tests/fuzz/config_seeds", "tests/fuzz/crashes"}) {
    const std::string path = harness::SourcePath(dir);
    for (const std::string& name : harness::ListDir(path)) {
      if (std::string(dir).ends_with("crashes") && !name.ends_with(".config")) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(config_round_trip::Check(harness::ReadFile(path + "/" + name)), "");
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
