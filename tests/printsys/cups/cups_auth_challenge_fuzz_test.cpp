// The challenge fuzzer's seeds (the fields cupsd and the stand-in send among
// them) and every reproducer it has found keep the reader's invariants.
#include <gtest/gtest.h>

#include "cups_auth_challenge_fuzz_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(challenge_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(ChallengeFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/challenge_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(ChallengeFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/challenge_seeds", harness::NamePrefix("challenge-"),
                            challenge_fuzz::Exercise);
}

}  // namespace
