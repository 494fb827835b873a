// GetVersion asks cups-config under the cupsroot setting once, and caches
// only a version it could read whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "cups_test_util.h"
#include "harness/run.h"
#include "runtime/signals.h"

using namespace lumivex;

namespace {

class CupsVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    root_ = harness::ScratchDir("cupsroot");
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("cupsroot", root_.c_str());
  }
  // A cups-config that notes each run and then runs body.
  void StandIn(const std::string& body) {
    cups_testing::Script(
        root_ + "/bin/cups-config",
        "[ \"$1\" = --version ] || exit 9\necho run >> " + root_ + "/runs\n" + body);
  }
  size_t Runs() { return cups_testing::FileLines(root_ + "/runs").size(); }
  std::string Version() {
    int major = -1, minor = -1, patch = -1;
    const int result = driver_->GetVersion(&major, &minor, &patch);
    return std::to_string(result) + " " + std::to_string(major) + "." + std::to_string(minor) +
           "." + std::to_string(patch);
  }
  std::string root_;
  std::unique_ptr<CupsDriver> driver_;
};

TEST_F(CupsVersion, ReadsTheFirstLineOfTheStandIn) {
  struct Case {
    const char* body;
    const char* version;
  };
  const Case cases[] = {
      {"echo 2.4.7\n", "1 2.4.7"},
      {"echo 2.4\n", "1 2.4.0"},
      {"printf '3.0.1'\n", "1 3.0.1"},
      {"echo 2.4.7; echo 9.9.9\n", "1 2.4.7"},
      {"echo garbage\n", "0 -1.-1.-1"},
      {"echo 2\n", "0 -1.-1.-1"},
      {"echo -1.2.3\n", "0 -1.-1.-1"},
      {"echo 2.-4.1\n", "0 -1.-1.-1"},
      {"true\n", "0 -1.-1.-1"},
      {"echo 2.4.7; exit 1\n", "0 -1.-1.-1"},
      {"printf '\\0002.4.7\\n'\n", "0 -1.-1.-1"},
      // Far more than a pipe holds: read, not waited for first.
      {"echo 2.4.7; head -c 300000 /dev/zero\n", "1 2.4.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("cupsroot", root_.c_str());
    StandIn(c.body);
    EXPECT_EQ(Version(), c.version);
  }
}

TEST(CupsVersionLine, TakesWholeNumbersThatFitOnly) {
  struct Case {
    const char* line;
    bool taken;
    int major, minor, patch;
  };
  const Case cases[] = {
      {"2.4.7", true, 2, 4, 7},
      {" 2.4.7~rc1", true, 2, 4, 7},
      {"2.4", true, 2, 4, 0},
      {"2.4.", true, 2, 4, 0},
      {"2.4.x", true, 2, 4, 0},
      {"999999999.0", true, 999999999, 0, 0},
      {"2", false, 0, 0, 0},
      {"2.", false, 0, 0, 0},
      {".4.7", false, 0, 0, 0},
      {"+2.4.7", false, 0, 0, 0},
      {"2.-4.7", false, 0, 0, 0},
      {"2.4.-7", true, 2, 4, 0},
      {"9999999999.4.7", false, 0, 0, 0},
      {"2.4.99999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int out[3] = {-1, -1, -1};
    EXPECT_EQ(CupsDriver::ParseVersion(c.line, out), c.taken);
    if (c.taken) {
      EXPECT_EQ(out[0], c.major);
      EXPECT_EQ(out[1], c.minor);
      EXPECT_EQ(out[2], c.patch);
    } else {
      EXPECT_EQ(out[0], -1);
    }
  }
}

TEST_F(CupsVersion, AVersionReadOnceIsNotAskedForAgain) {
  StandIn("echo 2.4.7\n");
  EXPECT_EQ(Version(), "1 2.4.7");
  StandIn("echo 3.0.0\n");
  EXPECT_EQ(Version(), "1 2.4.7");
  EXPECT_EQ(Runs(), 1u);
  int minor = 0;
  EXPECT_EQ(driver_->GetVersion(nullptr, &minor, nullptr), 1);
  EXPECT_EQ(minor, 4);
}

// A line that is no version must leave the cache as it was: a major number
// read from it would otherwise be taken for a cached version next time.
TEST_F(CupsVersion, ALineThatIsNoVersionLeavesTheCacheUntouched) {
  StandIn("echo 7.beta\n");
  EXPECT_EQ(Version(), "0 -1.-1.-1");
  StandIn("echo 2.4.7\n");
  EXPECT_EQ(Version(), "1 2.4.7");
  EXPECT_EQ(Runs(), 2u);
}

// The serial program ignores SIGCHLD; the child must still be waited for,
// not reaped behind our back.
TEST_F(CupsVersion, ReadsTheVersionWhileChildSignalsAreIgnored) {
  StandIn("echo 2.4.7\n");
  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_IGN);
  const std::string version = Version();
  EXPECT_EQ(SetSignalHandler(SIGCHLD, previous), SIG_IGN);
  EXPECT_EQ(version, "1 2.4.7");
}

// A cups-config that hangs must not hang us: it gets the time limit, then
// is ended; one whose stray child keeps the pipe open still gives its line.
TEST_F(CupsVersion, AProgramThatHangsIsEndedAtTheTimeLimit) {
  struct Case {
    const char* body;
    const char* version;
  };
  for (const Case& c :
       {Case{"echo 2.4.7; exec sleep 1000\n", "0 -1.-1.-1"},
        Case{"exec sleep 1000\n", "0 -1.-1.-1"}, Case{"sleep 3 & echo 2.4.7\n", "1 2.4.7"}}) {
    SCOPED_TRACE(c.body);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("cupsroot", root_.c_str());
    driver_->SetToolTimeLimitForTesting(1);
    StandIn(c.body);
    EXPECT_EQ(Version(), c.version);
  }
}

TEST_F(CupsVersion, MissingOrNotExecutableIsZero) {
  EXPECT_EQ(Version(), "0 -1.-1.-1");
  StandIn("echo 2.4.7\n");
  chmod((root_ + "/bin/cups-config").c_str(), 0644);
  EXPECT_EQ(Version(), "0 -1.-1.-1");
}

TEST_F(CupsVersion, TheInstalledCupsConfigGivesItsVersion) {
  if (!harness::FileExists("/usr/bin/cups-config")) GTEST_SKIP() << "no /usr/bin/cups-config";
  harness::RunResult real = harness::Run({.argv = {"/usr/bin/cups-config", "--version"}});
  ASSERT_EQ(real.exit_code, 0);
  int parts[3] = {0, 0, 0};
  ASSERT_GE(std::sscanf(real.out.c_str(), "%d.%d.%d", &parts[0], &parts[1], &parts[2]), 2);
  driver_->SetOption("cupsroot", "/usr");
  EXPECT_EQ(Version(), "1 " + std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                           std::to_string(parts[2]));
}

}  // namespace
