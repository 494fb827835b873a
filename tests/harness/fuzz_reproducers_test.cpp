// Every reproducer in tests/fuzz/crashes is replayed by some suite: one whose
// name no replay takes would sit there checking nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"

namespace {

TEST(FuzzReproducers, EachBelongsToAReplay) {
  // The names the replays of the suites take (NamePrefix / NameSuffix there).
  const std::vector<harness::ReproducerMatch> replays = {
      harness::NameSuffix(".ppd"),           harness::NameSuffix(".printcap"),
      harness::NameSuffix(".config"),        harness::NameSuffix(".settings"),
      harness::NameSuffix(".types"),         harness::NameSuffix(".uri"),
      harness::NameSuffix(".optval"),        harness::NameSuffix(".opttext"),
      harness::NamePrefix("lpq-"),           harness::NamePrefix("catalog-"),
      harness::NamePrefix("discovery-"),     harness::NamePrefix("challenge-"),
      harness::NamePrefix("ppd-copy-"),      harness::NamePrefix("cups-refresh-"),
      harness::NamePrefix("cups-settings-"), harness::NamePrefix("cups-catalogue-"),
      harness::NamePrefix("code-template-"), harness::NamePrefix("lpoptions-"),
  };
  const std::vector<std::string> names =
      harness::ListDir(harness::SourcePath("tests/fuzz/crashes"));
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    if (name == "README") continue;
    bool taken = false;
    for (const auto& replay : replays) taken |= replay(name);
    EXPECT_TRUE(taken) << name << " is replayed by no suite";
  }
}

}  // namespace
