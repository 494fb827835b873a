// The option text fuzzer's seeds and the reproducers it found run through the
// same round trip: written by the library's writers (an LPD submission, lp's
// arguments), read back by the output program and as lp reads them.
#include <gtest/gtest.h>

#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "option_text_round_trip.h"

namespace {

TEST(OptionTextFuzzSeeds, RoundTripCleanly) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  harness::ReplayRoundTrips("tests/fuzz/option_text_seeds", ".opttext",
                            option_text_round_trip::Check);
  option_text_round_trip::Finish();
}

}  // namespace
