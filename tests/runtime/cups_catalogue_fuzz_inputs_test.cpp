// The catalogue fuzzer's seeds (an excerpt in the form of an installed
// catalogue among them) and every reproducer it has found keep the reader's
// invariants.
#include <gtest/gtest.h>

#include "cups_catalogue_fuzz_checks.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(CupsCatalogueFuzzInputs, KeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/cups_catalogue_seeds",
                            harness::NamePrefix("cups-catalogue-"), cups_catalogue_fuzz::Exercise);
}

}  // namespace
