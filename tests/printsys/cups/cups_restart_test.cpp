// The restart program and what a connection that cannot be made does: a
// print-system failure is counted, the server is restarted at most once per
// operation, and restarts stop once the print system is broken.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/message_capture.h"

using namespace lumivex;

namespace {

class CupsRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);  // the failure message names the current record
    dir_ = harness::ScratchDir("restart");
    driver_ = cups_testing::NewDriver();
    Restarts(0);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    ReleasePrintSystem();
    ResetPrintSystemFailureForTesting();
  }
  // A restart program that notes its arguments and LC_ALL, then exits with status.
  void Restarts(int status) {
    driver_->SetOption(
        "restart",
        cups_testing::Script(dir_ + "/cups", "echo \"$*|$LC_ALL\" >> " + dir_ + "/runs\nexit " +
                                                 std::to_string(status) + "\n")
            .c_str());
  }
  std::vector<std::string> Runs() { return cups_testing::FileLines(dir_ + "/runs"); }
  std::string dir_;
  std::unique_ptr<CupsDriver> driver_;
};

TEST_F(CupsRestart, RunsRestartWithItsArgumentsAndLcAllC) {
  struct Case {
    const char* arg;
    const char* arg2;
    const char* run;
  };
  const Case cases[] = {
      {nullptr, nullptr, "restart|C"},
      {"-q", nullptr, "restart -q|C"},
      {nullptr, "--now", "restart|C"},  // the second only behind the first
      {"-q", "--now", "restart -q --now|C"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    driver_->SetOption("restart-arg", c.arg);
    driver_->SetOption("restart-arg2", c.arg2);
    EXPECT_EQ(driver_->RestartServer(), 0);
    expected.push_back(c.run);
  }
  EXPECT_EQ(Runs(), expected);
}

TEST_F(CupsRestart, AFailingProgramGivesItsStatusAndLeavesTheFailureFlag) {
  Restarts(2);
  NotePrintSystemFailure();
  EXPECT_EQ(driver_->RestartServer(), 2);
  EXPECT_EQ(PrintSystemFailed(), 1);
  Restarts(0);
  EXPECT_EQ(driver_->RestartServer(), 0);
  // The restart cleared the flag; the refresh after it found no server here.
  EXPECT_EQ(PrintSystemFailed(), 1);
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(CupsRestart, AProgramThatNeverReturnsIsEndedAtTheTimeLimit) {
  driver_->SetOption("restart", cups_testing::Script(dir_ + "/hangs", "exec sleep 1000\n").c_str());
  driver_->SetRestartTimeLimitForTesting(1);
  NotePrintSystemFailure();
  EXPECT_EQ(driver_->RestartServer(), -100 - SIGTERM);
  EXPECT_EQ(PrintSystemFailed(), 1);
}

TEST_F(CupsRestart, NoProgramRunsOnceMoreThanNineFailuresWereCounted) {
  harness::MessageCapture capture;
  for (int i = 0; i < 10; ++i) NotePrintSystemFailure();
  EXPECT_EQ(driver_->RestartServer(), 1);
  EXPECT_TRUE(Runs().empty());
}

// A restart whose refresh cannot connect lands in the connection-failure
// steps again: within one operation the program has had its chance, or each
// failed refresh would start it once more until the tenth failure.
TEST_F(CupsRestart, OneOperationRunsTheRestartProgramAtMostOnce) {
  {
    CupsDriver::Operation operation(*driver_);
    driver_->ConnectionFailed();
    driver_->ConnectionFailed();
    driver_->ConnectionFailed();
    EXPECT_EQ(driver_->RestartServer(), 1);
  }
  EXPECT_EQ(Runs().size(), 1u);
  // The next operation may restart again.
  driver_->ConnectionFailed();
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(CupsRestart, WithoutAutorestartTheConnectionFailureIsShown) {
  driver_->SetOption("autorestart", "no");
  harness::MessageCapture capture;
  driver_->ConnectionFailed();
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Connection to CUPS server failed."});
  EXPECT_EQ(PrintSystemFailed(), 1);
  EXPECT_TRUE(Runs().empty());
}

// Every request to a server that is not there counts a failure; restarts run
// until more than nine were counted; the tenth shows the one message.
TEST_F(CupsRestart, AnUnreachableServerCountsToTheOneMessageAtTheTenthFailure) {
  const std::string serious =
      "There seems to be some serious issues with your CUPS print system.\n"
      "Lumivex will not be able to work properly.";
  Restarts(1);  // the server stays away
  harness::MessageCapture capture;
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    CupsDriver::Reply reply = driver_->Request(driver_->NewRequest(IPP_OP_GET_JOBS), "/", nullptr,
                                               CupsDriver::OnNoConnection::kConnectionFailure);
    EXPECT_FALSE(reply.connected);
    EXPECT_EQ(PrintSystemBroken(), i > 9 ? 1 : 0);
    EXPECT_EQ(capture.messages().size(), i >= 10 ? 1u : 0u);
  }
  EXPECT_EQ(capture.messages(), std::vector<std::string>{serious});
  EXPECT_EQ(Runs().size(), 9u);
  EXPECT_EQ(PrintSystemFailed(), 1);
}

}  // namespace
