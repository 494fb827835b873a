// The job data fuzz target's seeds, and its reproducers in tests/fuzz/crashes
// ("*.jobdata"), replayed through its checks.
#include <gtest/gtest.h>

#include "harness/round_trip_replay.h"
#include "job_data_fuzz_checks.h"

namespace {

TEST(JobDataFuzzSeedsTest, SeedsAndReproducersPassTheChecks) {
  harness::ReplayRoundTrips("tests/fuzz/job_data_seeds", ".jobdata", job_data_fuzz::Check);
}

}  // namespace
