// The code template fuzzer's seeds and every reproducer it has found keep
// the bound and the PJL header's lines.
#include <gtest/gtest.h>

#include "code_template_fuzz_checks.h"
#include "harness/sandbox.h"

namespace {

void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(code_template_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(CodeTemplateFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/code_template_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(CodeTemplateFuzzCrashes, ReproducersKeepTheInvariants) {
  Replay(harness::SourcePath("tests/fuzz/crashes"), "code-template-");
}

}  // namespace
