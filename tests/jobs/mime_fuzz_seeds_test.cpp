// The MIME rule fuzz target's seeds, and its reproducers in tests/fuzz/crashes
// ("*.types"), replayed through its checks.
#include <gtest/gtest.h>

#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "jobs/mime_fuzz_checks.h"

namespace {

TEST(MimeFuzzSeedsTest, SeedsAndReproducersPassTheChecks) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("mime-fuzz");
  harness::ReplayRoundTrips("tests/fuzz/mime_seeds", ".types",
                            [&](const std::string& input) { return mime_fuzz::Check(input, dir); });
}

}  // namespace
