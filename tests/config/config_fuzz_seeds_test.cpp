// The configuration fuzzer's seeds and the reproducers it found run through
// the same round trip: load, save, read back, reload.
#include <gtest/gtest.h>

#include "config/config_round_trip.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(ConfigFuzzSeeds, RoundTripCleanly) {
  REQUIRE_SANDBOX();
  harness::ReplayRoundTrips("tests/fuzz/config_seeds", ".config", config_round_trip::Check);
}

}  // namespace
