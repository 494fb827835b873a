// The guard that keeps tests to the programs scripts/install-deps installs:
// by name, and by a path into the machine's own directories.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "harness/lpd_rig.h"
#include "harness/programs.h"
#include "harness/run.h"
#include "harness/sandbox.h"

namespace {

TEST(Programs, TheGuardTakesListedAndOwnProgramsAndRefusesOthers) {
  struct Case {
    std::string argv0;
    bool listed;
  };
  const Case cases[] = {
      {"sh", true},
      {"no-such-program", false},
      {"/usr/bin/gs", true},  // listed by name
      {"/bin/sh", true},
      {"/usr/bin/no-such-program", false},
      {"/usr/local/bin/no-such-program", false},
      {"/sbin/no-such-program", false},
      {"/opt/x/bin/no-such-program", false},
      {"//usr/./bin/no-such-program", false},
      {"/tmp/../usr/bin/no-such-program", false},
      {"/etc/services", true},  // a row that is a path
      // The suite's own: built, in the source tree, made by a test.
      {LUMIVEX_BUILD_DIR "/tests/bin/no-such-program", true},
      {LUMIVEX_SOURCE_DIR "/scripts/no-such-program", true},
      {"/tmp/scratch/no-such-program", true},
      {"./no-such-program", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    const std::string error = harness::UnlistedProgram(c.argv0);
    EXPECT_EQ(error.empty(), c.listed) << error;
    if (!c.listed) {
      EXPECT_NE(error.find("programs.tsv"), std::string::npos);
    }
  }
}

TEST(Programs, AnLpdPeersProgramNeedsNoRow) {
  if (harness::LpdPeerDir(harness::LpdKind::kBsd).empty()) GTEST_SKIP() << "no BSD lpr peer";
  EXPECT_EQ(harness::UnlistedProgram("/usr/sbin/lpd"), "");
  EXPECT_EQ(harness::UnlistedProgram("/usr/bin/lpr"), "");
}

// Run refuses an unlisted program, by name or by path, with a test failure,
// before starting anything.
TEST(Programs, RunRefusesAnUnlistedProgram) {
  for (const char* program : {"no-such-program", "/usr/bin/no-such-program"}) {
    SCOPED_TRACE(program);
    harness::RunResult result;
    EXPECT_NONFATAL_FAILURE(result = harness::Run({.argv = {program}}), "programs.tsv");
    EXPECT_EQ(result.exit_code, 127);
    EXPECT_NE(result.err.find("is not in tests/harness/programs.tsv"), std::string::npos);
  }
}

}  // namespace
