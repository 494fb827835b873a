// The code template fuzzer's seeds and every reproducer it has found keep
// the bound and the PJL header's lines.
#include <gtest/gtest.h>

#include "code_template_fuzz_checks.h"
#include "harness/round_trip_replay.h"

namespace {

TEST(CodeTemplateFuzzSeeds, KeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/code_template_seeds", harness::NamePrefix("code-template-"),
                            code_template_fuzz::Exercise);
}

}  // namespace
