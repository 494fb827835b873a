// The CUPS driver against a private cupsd: requests the server takes on a
// default locale, the administrator probe, the restart program, and a server
// that cannot be reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"

using namespace lumivex;

namespace {

class CupsDriverServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);  // failure messages name the current record
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("port", std::to_string(rig_.port()).c_str());
    driver_->SetOption("certs", (rig_.state_dir() + "/certs").c_str());
    driver_->SetOption("restart", rig_.restart_script().c_str());
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    std::setlocale(LC_ALL, "C");
    driver_.reset();
    ReleasePrintSystem();
    ResetPrintSystemFailureForTesting();
  }
  CupsDriver::Reply GetPrinters() {
    return driver_->Request(driver_->NewRequest(IPP_OP_CUPS_GET_PRINTERS), "/", nullptr,
                            CupsDriver::OnNoConnection::kQuiet);
  }
  // The server may write its log line after the answer: wait a while.
  bool InAccessLog(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (rig_.AccessLogCount(text) > 0) return true;
      usleep(50000);
    }
    return false;
  }
  harness::CupsdRig rig_;
  std::unique_ptr<CupsDriver> driver_;
};

// The server refuses "c.utf-8" as a language and charsets other than
// utf-8: on a default system the locale's own names fail every request.
TEST_F(CupsDriverServer, RequestsAreTakenWhateverTheLocale) {
  ASSERT_TRUE(rig_.AddQueue("q1"));
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    CupsDriver::Reply reply = GetPrinters();
    EXPECT_TRUE(reply.connected);
    EXPECT_TRUE(reply.ok()) << ippErrorString(reply.status);
  }
}

// Without requesting-user-name the server hides the job's owner and name
// from everyone but an administrator it knows.
TEST_F(CupsDriverServer, RequestsCarryTheUserSoTheirOwnJobsShow) {
  ASSERT_TRUE(rig_.AddQueue("q1"));
  ASSERT_TRUE(rig_.Tool({"cupsdisable", "q1"}).exit_code == 0);
  ASSERT_NE(rig_.SubmitJob("q1", "data\n", {"-U", "alice", "-t", "alices-title"}), 0);
  driver_->SetOption("user", "alice");
  IppRequest request = driver_->NewRequest(IPP_OP_GET_JOBS);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               driver_->PrinterUri("q1").c_str());
  const char* const wanted[] = {"job-name", "job-originating-user-name"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                nullptr, wanted);
  CupsDriver::Reply reply =
      driver_->Request(std::move(request), "/", nullptr, CupsDriver::OnNoConnection::kQuiet);
  ASSERT_TRUE(reply.ok()) << ippErrorString(reply.status);
  ipp_attribute_t* name = ippFindAttribute(reply.response.get(), "job-name", IPP_TAG_NAME);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(ippGetString(name, 0, nullptr), "alices-title");
  ipp_attribute_t* user =
      ippFindAttribute(reply.response.get(), "job-originating-user-name", IPP_TAG_NAME);
  ASSERT_NE(user, nullptr);
  EXPECT_STREQ(ippGetString(user, 0, nullptr), "alice");
}

TEST_F(CupsDriverServer, IsAdministratorWhenTheServerTakesTheProbe) {
  EXPECT_EQ(driver_->IsAdministrator(), 1);
  EXPECT_TRUE(InAccessLog("CUPS-Get-Default")) << rig_.AccessLog();
  rig_.Stop();
  EXPECT_EQ(driver_->IsAdministrator(), 0);
}

TEST_F(CupsDriverServer, RestartRunsTheProgramWithRestartAndLcAllC) {
  NotePrintSystemFailure();
  ASSERT_EQ(PrintSystemFailed(), 1);
  EXPECT_EQ(driver_->RestartServer(), 0);
  EXPECT_EQ(harness::ReadFile(rig_.restart_log()), "restart LC_ALL=C\n");
  EXPECT_TRUE(rig_.WaitRestarts(1));
  EXPECT_EQ(PrintSystemFailed(), 0);
  EXPECT_TRUE(GetPrinters().connected);
}

TEST_F(CupsDriverServer, OpenReadsTheServersPrintersAndClasses) {
  ASSERT_TRUE(rig_.AddQueue("q1"));
  ASSERT_TRUE(rig_.AddQueue("q2"));
  ASSERT_TRUE(rig_.AddClass("c1", {"q1", "q2"}));
  harness::MessageCapture capture;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(PrintSystemFailed(), 0);
  EXPECT_EQ(driver_->CountQueues(nullptr), 2);
  ASSERT_NE(driver_->FindQueue("q1"), nullptr);
  Queue* klass = driver_->FindClass("c1");
  ASSERT_NE(klass, nullptr);
  EXPECT_EQ(driver_->CountMembers(klass), 2);
}

// Each Open of a server that is not there counts twice (its refresh, then
// Open itself); the tenth failure shows the one message.
TEST_F(CupsDriverServer, AnUnreachableServerShowsItsOneMessageAtTheTenthFailure) {
  rig_.Stop();
  driver_->SetOption("autorestart", "no");
  harness::MessageCapture capture;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver_->Open(0), 1);
    EXPECT_EQ(PrintSystemFailed(), 1);
    EXPECT_EQ(PrintSystemBroken(), i >= 5 ? 1 : 0);
  }
  const std::string serious =
      "There seems to be some serious issues with your CUPS print system.\n"
      "Lumivex will not be able to work properly.";
  EXPECT_EQ(std::count(capture.messages().begin(), capture.messages().end(), serious), 1);
}

// A restart that does not bring the server back: its refresh fails again
// and must not start the program a second time in the same Open.
TEST_F(CupsDriverServer, OpenRestartsAnUnreachableServerOnce) {
  rig_.Stop();
  const std::string runs = rig_.dir() + "/restarts";
  driver_->SetOption("restart", cups_testing::Script(rig_.dir() + "/restart-stand-in",
                                                     "echo \"$*|$LC_ALL\" >> " + runs + "\n")
                                    .c_str());
  harness::MessageCapture capture;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_EQ(cups_testing::FileLines(runs), std::vector<std::string>{"restart|C"});
  EXPECT_EQ(PrintSystemFailed(), 1);
}

// A changed port while open reads the other server's queues; the same port
// again, or the same address, reads nothing.
TEST_F(CupsDriverServer, AChangedConnectionWhileOpenReadsTheQueuesAgain) {
  harness::CupsdRig other;
  REQUIRE_CUPSD(other);
  ASSERT_TRUE(rig_.AddQueue("here"));
  ASSERT_TRUE(other.AddQueue("there"));
  ASSERT_EQ(driver_->Open(0), 1);
  ASSERT_NE(driver_->FindQueue("here"), nullptr);
  EXPECT_TRUE(InAccessLog("CUPS-Get-Printers"));
  const int asked = rig_.AccessLogCount("CUPS-Get-Printers");

  NotePrintSystemFailure();
  driver_->SetOption("port", std::to_string(rig_.port()).c_str());
  driver_->SetOption("address", "127.0.0.1");
  EXPECT_EQ(PrintSystemFailed(), 0);
  EXPECT_NE(driver_->FindQueue("here"), nullptr);
  // The log is written in order: once the probe's line is there, a refresh
  // sent before it would be too.
  EXPECT_EQ(driver_->IsAdministrator(), 1);
  EXPECT_TRUE(InAccessLog("CUPS-Get-Default"));
  EXPECT_EQ(rig_.AccessLogCount("CUPS-Get-Printers"), asked);

  driver_->SetOption("port", std::to_string(other.port()).c_str());
  EXPECT_EQ(driver_->FindQueue("here"), nullptr);
  EXPECT_NE(driver_->FindQueue("there"), nullptr);
  EXPECT_EQ(driver_->CountQueues(nullptr), 1);
}

}  // namespace

// With administration behind authentication, the probe is taken only with
// credentials (here root's local certificate, which the current CUPS record's
// certs setting points at).
TEST(CupsAdminProbe, AnAuthenticatingServerTakesTheProbeOnlyWithCredentials) {
  harness::CupsdRig rig({.admin_auth = true});
  REQUIRE_CUPSD(rig);
  ResetPrintSystemFailureForTesting();
  ASSERT_NE(SelectPrintSystem(kPrintSystemCups), nullptr);
  CupsDriver& driver = TheCupsDriver();
  driver.Init();
  driver.SetOption("address", "127.0.0.1");
  driver.SetOption("port", std::to_string(rig.port()).c_str());
  driver.SetOption("certs", harness::ScratchDir("no-certs").c_str());
  EXPECT_EQ(driver.IsAdministrator(), 0);
  driver.SetOption("certs", (rig.state_dir() + "/certs").c_str());
  EXPECT_EQ(driver.IsAdministrator(), 1);
  ReleasePrintSystem();
}
