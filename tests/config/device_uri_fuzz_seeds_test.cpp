// The device URI fuzzer's seeds and the reproducers it found run through the
// same round trip: parse, save, build, parse again.
#include <gtest/gtest.h>

#include "config/device_uri_round_trip.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(DeviceUriFuzzSeeds, RoundTripCleanly) {
  harness::ReplayRoundTrips("tests/fuzz/device_uri_seeds", ".uri", device_uri_round_trip::Check);
}

}  // namespace
