// The private cupsd: it must be ours alone, print to the capture file, log
// every request and keep the machine's CUPS directories untouched.
#include "harness/cupsd_rig.h"

#include <gtest/gtest.h>

#include "harness/sandbox.h"

namespace {

TEST(CupsdRig, PrintsToTheCaptureFileAndLogsEveryRequest) {
  harness::CupsdRig rig;
  REQUIRE_CUPSD(rig);
  ASSERT_TRUE(rig.AddQueue("q1"));
  ASSERT_TRUE(rig.AddClass("c1", {"q1"}));
  int job = rig.SubmitJob("q1", std::string("raw\0bytes\n", 10), {"-o", "raw", "-t", "My title"});
  ASSERT_GT(job, 0);
  ASSERT_TRUE(rig.WaitJobsDone());
  EXPECT_EQ(rig.Captured(), std::string("raw\0bytes\n", 10));
  std::string log = harness::ReadFile(rig.capture_log());
  EXPECT_NE(log.find("job=" + std::to_string(job) + " user=root title=My title"), std::string::npos)
      << log;

  auto lpstat = rig.Tool({"lpstat", "-c", "c1", "-v", "q1"});
  EXPECT_EQ(lpstat.exit_code, 0) << lpstat.err;
  EXPECT_NE(lpstat.out.find("members of class c1:\n\tq1"), std::string::npos) << lpstat.out;
  EXPECT_NE(lpstat.out.find("device for q1: capture:/q1"), std::string::npos) << lpstat.out;
  EXPECT_GE(rig.AwaitAccessLogCount("CUPS-Add-Modify-Printer successful-ok", 1), 1)
      << rig.AccessLog();
  EXPECT_GE(rig.AwaitAccessLogCount("Send-Document successful-ok", 1), 1) << rig.AccessLog();
  // Everything it wrote is under its own directory.
  EXPECT_TRUE(harness::FileExists(rig.printcap()));
  EXPECT_TRUE(harness::FileExists(rig.error_log()));
}

// Two rigs started at once may pick the same free port; the second server
// then runs on its local socket alone while the port answers as the first.
// Its rig must move to a port of its own, not talk to the other server.
TEST(CupsdRig, APortAnotherServerTookIsNotTakenForOurs) {
  harness::CupsdRig first;
  REQUIRE_CUPSD(first);
  harness::CupsdRig second({.first_port = first.port()});
  REQUIRE_CUPSD(second);
  EXPECT_NE(second.port(), first.port());
  auto lpstat = second.Tool({"lpstat", "-d"});
  EXPECT_EQ(lpstat.exit_code, 0) << lpstat.err;
  EXPECT_GE(second.AwaitAccessLogCount("CUPS-Get-Default", 1), 1) << second.AccessLog();
  EXPECT_EQ(first.AccessLogCount("CUPS-Get-Default"), 0) << first.AccessLog();
}

TEST(CupsdRig, AdminModeRefusesUnauthenticatedAdministration) {
  harness::CupsdRig rig({.admin_auth = true});
  REQUIRE_CUPSD(rig);
  EXPECT_TRUE(harness::FileExists(rig.certificate()));
  auto refused = rig.Tool({"lpadmin", "-p", "q1", "-E", "-v", "capture:/q1"}, {}, false);
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_GE(rig.AwaitAccessLogCount("\"POST /admin/ HTTP/1.1\" 401", 1), 1) << rig.AccessLog();
  // Root's tools with the server's local certificate are let in.
  ASSERT_TRUE(rig.AddQueue("q1"));
  EXPECT_GE(rig.AwaitAccessLogCount("- root [", 1), 1) << rig.AccessLog();
}

TEST(CupsdRig, RestartScriptRecordsItsCallAndRestartsTheServer) {
  harness::CupsdRig rig;
  REQUIRE_CUPSD(rig);
  ASSERT_TRUE(rig.AddQueue("q1"));
  std::string certificate = harness::ReadFile(rig.certificate());
  EXPECT_EQ(rig.RestartCount(), 0);
  auto result = harness::Run(
      {.argv = {rig.restart_script(), "restart"}, .env = {"LC_ALL=C"}, .stdin_is_null = true});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(harness::ReadFile(rig.restart_log()), "restart LC_ALL=C\n");
  ASSERT_TRUE(rig.WaitRestarts(1));
  EXPECT_NE(harness::ReadFile(rig.certificate()), certificate);
  certificate = harness::ReadFile(rig.certificate());
  ASSERT_TRUE(rig.Restart());
  EXPECT_EQ(rig.RestartCount(), 2);
  EXPECT_NE(harness::ReadFile(rig.certificate()), certificate);
  auto lpstat = rig.Tool({"lpstat", "-p", "q1"});
  EXPECT_EQ(lpstat.exit_code, 0) << lpstat.err;
}

TEST(CupsdRig, TwoServersRunSideBySide) {
  harness::CupsdRig first;
  harness::CupsdRig second({.admin_auth = true});
  REQUIRE_CUPSD(first);
  REQUIRE_CUPSD(second);
  EXPECT_NE(first.port(), second.port());
  ASSERT_TRUE(first.AddQueue("only_first"));
  auto lpstat = second.Tool({"lpstat", "-p"});
  EXPECT_EQ(lpstat.out.find("only_first"), std::string::npos) << lpstat.out;
}

}  // namespace
