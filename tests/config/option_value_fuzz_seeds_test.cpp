// The option value fuzzer's seeds and the reproducers it found run through
// the same round trip: quoted, read back by lp's parser and by ours.
#include <gtest/gtest.h>

#include "config/option_value_round_trip.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(OptionValueFuzzSeeds, RoundTripCleanly) {
  harness::ReplayRoundTrips("tests/fuzz/option_value_seeds", ".optval",
                            option_value_round_trip::Check);
}

}  // namespace
