// The lpoptions file reader's fuzzer seeds and every reproducer it has found
// keep the invariants.
#include <gtest/gtest.h>

#include "cups_lpoptions_fuzz_checks.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(CupsLpoptionsFuzzInputs, KeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/lpoptions_seeds", harness::NamePrefix("lpoptions-"),
                            cups_lpoptions_fuzz::Exercise);
}

}  // namespace
