// The settings fuzzer's seeds and the reproducers it found run through the
// same round trip: load, change, save, load again.
#include <gtest/gtest.h>

#include <string>

#include "harness/sandbox.h"
#include "runtime/settings_round_trip.h"

namespace {

TEST(SettingsFuzzSeeds, RoundTripCleanly) {
  REQUIRE_SANDBOX();
  int replayed = 0;
  for (const char* dir : {"tests/fuzz/settings_seeds", "tests/fuzz/crashes"}) {
    const std::string path = harness::SourcePath(dir);
    for (const std::string& name : harness::ListDir(path)) {
      if (std::string(dir).ends_with("crashes") && !name.ends_with(".settings")) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(settings_round_trip::Check(harness::ReadFile(path + "/" + name)), "");
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
