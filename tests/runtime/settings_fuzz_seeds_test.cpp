// The settings fuzzer's seeds and the reproducers it found run through the
// same round trip: load, change, save, load again.
#include <gtest/gtest.h>

#include "harness/round_trip_replay.h"
#include "runtime/settings_round_trip.h"

namespace {

TEST(SettingsFuzzSeeds, RoundTripCleanly) {
  REQUIRE_SANDBOX();
  harness::ReplayRoundTrips("tests/fuzz/settings_seeds", ".settings", settings_round_trip::Check);
}

}  // namespace
