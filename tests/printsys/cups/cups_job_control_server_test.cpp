// Job and queue actions of the CUPS driver against a private cupsd, checked
// through lpstat and the driver's own refresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_queue.h"

using namespace lumivex;

namespace {

// A policy under which only a job's owner may act on it.
constexpr const char* kOwnerPolicy =
    "<Policy owner>\n"
    "  JobPrivateAccess all\n  JobPrivateValues none\n"
    "  <Limit Cancel-Job Hold-Job Release-Job CUPS-Move-Job>\n"
    "    Require user @OWNER\n    Order deny,allow\n  </Limit>\n"
    "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
    "</Policy>\n"
    "DefaultPolicy owner\n";

std::unique_ptr<CupsDriver> DriverFor(int port) {
  auto driver = cups_testing::NewDriver();
  driver->SetOption("address", "127.0.0.1");
  driver->SetOption("port", std::to_string(port).c_str());
  driver->SetOption("autorestart", "no");
  return driver;
}

class CupsJobControlServer : public ::testing::Test {
 protected:
  explicit CupsJobControlServer(harness::CupsdOptions options = {}) : rig_(options) {}
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    ResetPrintSystemFailureForTesting();
    ASSERT_TRUE(rig_.AddQueue("p1"));
    ASSERT_TRUE(rig_.AddQueue("p2"));
    // Stopped queues keep their jobs where the test can act on them.
    ASSERT_EQ(rig_.Tool({"cupsdisable", "p1"}).exit_code, 0);
    ASSERT_EQ(rig_.Tool({"cupsdisable", "p2"}).exit_code, 0);
    driver_ = DriverFor(rig_.port());
    ASSERT_EQ(driver_->Open(0), 1);
    p1_ = driver_->FindQueue("p1");
    p2_ = driver_->FindQueue("p2");
    ASSERT_TRUE(p1_ && p2_);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
    ResetPrintSystemFailureForTesting();
  }
  // The job of that id as the driver reads it now.
  Job* Refreshed(Queue* queue, int id) {
    driver_->ReadJobs(queue);
    return driver_->FindJob(queue, id);
  }
  std::string Lpstat(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"lpstat"};
    argv.insert(argv.end(), args.begin(), args.end());
    return rig_.Tool(argv).out;
  }

  harness::CupsdRig rig_;
  std::unique_ptr<CupsDriver> driver_;
  Queue* p1_ = nullptr;
  Queue* p2_ = nullptr;
};

TEST_F(CupsJobControlServer, HoldReleaseMoveAndCancelARealJob) {
  harness::MessageCapture messages;
  const int id = rig_.SubmitJob("p1", "some data\n", {"-t", "report"});
  ASSERT_GT(id, 0);
  Job* job = Refreshed(p1_, id);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(driver_->GetJobStateText(job), std::string("Pending"));

  EXPECT_EQ(driver_->HoldJob(job), 1);
  job = Refreshed(p1_, id);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(driver_->GetJobStateText(job), std::string("Held"));

  EXPECT_EQ(driver_->ReleaseJob(job), 1);
  job = Refreshed(p1_, id);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(driver_->GetJobStateText(job), std::string("Pending"));

  // The local lists change only with the next refresh.
  EXPECT_EQ(driver_->MoveJob(p2_, job), 1);
  EXPECT_EQ(driver_->FindJob(p1_, id), job);
  EXPECT_EQ(Refreshed(p1_, id), nullptr);
  job = Refreshed(p2_, id);
  ASSERT_NE(job, nullptr);
  EXPECT_NE(Lpstat({"-o", "p2"}).find("p2-" + std::to_string(id)), std::string::npos);

  EXPECT_EQ(driver_->CancelJob(job), 1);
  EXPECT_EQ(Refreshed(p2_, id), nullptr);
  EXPECT_EQ(Lpstat({"-o"}), "");
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
}

TEST_F(CupsJobControlServer, QueueStateChangesAnswerWithoutARefresh) {
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->IsQueueStopped(p1_), 1);
  EXPECT_EQ(driver_->StartQueue(p1_), 1);
  EXPECT_EQ(driver_->IsQueueStopped(p1_), 0);
  EXPECT_NE(Lpstat({"-p", "p1"}).find("idle"), std::string::npos);
  EXPECT_EQ(driver_->StopQueue(p1_), 1);
  EXPECT_EQ(driver_->IsQueueStopped(p1_), 1);
  EXPECT_NE(Lpstat({"-p", "p1"}).find("disabled"), std::string::npos);

  EXPECT_EQ(driver_->RejectJobs(p1_), 1);
  EXPECT_EQ(driver_->IsRejectingJobs(p1_), 1);
  EXPECT_NE(Lpstat({"-a", "p1"}).find("not accepting"), std::string::npos);
  EXPECT_EQ(driver_->AcceptJobs(p1_), 1);
  EXPECT_EQ(driver_->IsRejectingJobs(p1_), 0);
  EXPECT_NE(Lpstat({"-a", "p1"}).find("p1 accepting"), std::string::npos);
  // What the driver set is what the server reports.
  ASSERT_EQ(driver_->ReadQueues(), 1);
  EXPECT_EQ(driver_->IsQueueStopped(p1_), 1);
  EXPECT_EQ(driver_->IsRejectingJobs(p1_), 0);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
}

// A class is paused and resumed, and rejects jobs, as a printer is.
TEST_F(CupsJobControlServer, AClassActsAsAPrinter) {
  ASSERT_TRUE(rig_.AddClass("team", {"p1", "p2"}));
  ASSERT_EQ(driver_->ReadQueues(), 1);
  Queue* team = driver_->FindClass("team");
  ASSERT_NE(team, nullptr);
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->StopQueue(team), 1);
  EXPECT_NE(Lpstat({"-p", "team"}).find("disabled"), std::string::npos);
  EXPECT_EQ(driver_->StartQueue(team), 1);
  EXPECT_NE(Lpstat({"-p", "team"}).find("idle"), std::string::npos);
  EXPECT_EQ(driver_->RejectJobs(team), 1);
  EXPECT_EQ(driver_->GetQueueStatusText(team), std::string("Idle / Rejecting jobs"));
  EXPECT_NE(Lpstat({"-a", "team"}).find("not accepting"), std::string::npos);
  EXPECT_EQ(driver_->AcceptJobs(team), 1);
  // A job moves to a class too.
  const int id = rig_.SubmitJob("p1", "data\n", {"-H", "hold"});
  ASSERT_GT(id, 0);
  Job* job = Refreshed(p1_, id);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(driver_->MoveJob(team, job), 1);
  EXPECT_NE(Refreshed(team, id), nullptr);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
}

class CupsJobControlOwnerServer : public CupsJobControlServer {
 protected:
  CupsJobControlOwnerServer()
      : CupsJobControlServer({.admin_auth = true, .extra_conf = kOwnerPolicy}) {}
};

// Another user's job, refused by the server's policy: the job action messages, and
// nothing changed. The move follows the same user rule (the `user`
// setting) as the other job requests.
TEST_F(CupsJobControlOwnerServer, AnotherUsersJobIsRefusedWithTheJobActionMessages) {
  const int id = rig_.SubmitJob("p1", "data\n", {"-H", "hold"});
  ASSERT_GT(id, 0);
  driver_->SetOption("user", "mallory");
  Job* job = Refreshed(p1_, id);
  ASSERT_NE(job, nullptr);
  struct Case {
    const char* what;
    int (*act)(CupsDriver&, Job*, Queue*);
    const char* message;
  };
  const Case cases[] = {
      {"cancel", [](CupsDriver& d, Job* j, Queue*) { return d.CancelJob(j); },
       "Not authorized to modify job(s)!\n"},
      {"hold", [](CupsDriver& d, Job* j, Queue*) { return d.HoldJob(j); },
       "Not authorized to modify job(s)!\n"},
      {"release", [](CupsDriver& d, Job* j, Queue*) { return d.ReleaseJob(j); },
       "Not authorized to modify job(s)!\n"},
      {"move", [](CupsDriver& d, Job* j, Queue* to) { return d.MoveJob(to, j); },
       "move-job failed: client-error-not-authorized\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::MessageCapture messages;
    EXPECT_EQ(c.act(*driver_, job, p2_), 0);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{c.message});
  }
  // The server refused in HTTP, without an IPP answer.
  EXPECT_EQ(rig_.AwaitAccessLogCount("\"POST /jobs/ HTTP/1.1\" 401", 3), 3) << rig_.AccessLog();
  // Still there, still pending, still on p1.
  EXPECT_NE(Lpstat({"-o", "p1"}).find("p1-" + std::to_string(id)), std::string::npos);
}

// /admin needs an administrator: a refused queue action says so in the
// queue actions' own words and leaves the record as it was.
TEST_F(CupsJobControlOwnerServer, ARefusedQueueActionLeavesTheRecord) {
  driver_->SetOption("user", "mallory");
  using Action = int (CupsDriver::*)(Queue*);
  for (Action action : {static_cast<Action>(&CupsDriver::StartQueue),
                        static_cast<Action>(&CupsDriver::RejectJobs)}) {
    harness::MessageCapture messages;
    EXPECT_EQ(((*driver_).*action)(p1_), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].rfind("pause-printer failed: ", 0), 0u)
        << messages.messages()[0];
  }
  EXPECT_EQ(driver_->IsQueueStopped(p1_), 1);
  EXPECT_EQ(driver_->IsRejectingJobs(p1_), 0);
}

// A refusal in HTTP (no IPP body) reads as the IPP status of the same
// meaning (a fake server: cupsd answers these in IPP).
TEST(CupsJobControlHttpRefusal, HttpStatusesGiveTheJobActionMessages) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  struct Case {
    int http_status;
    const char* message;
  } cases[] = {
      {403, "You don't own job ID 7!\n"},
      {401, "Not authorized to modify job(s)!\n"},
      {404, "lprm: Job or printer not found!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.http_status);
    harness::IppStandin standin(harness::IppStandin::Status(c.http_status));
    auto driver = DriverFor(standin.port());
    CupsQueue queue;
    queue.name = "p1";
    CupsJob job;
    job.id = 7;
    job.queue = &queue;
    harness::MessageCapture messages;
    EXPECT_EQ(driver->CancelJob(&job), 0);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{c.message});
  }
}

TEST(CupsJobControlNoServer, EveryActionFailsOnceWithTheConnectionMessage) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  // Failures are counted only while a driver is selected.
  SelectPrintSystem(kPrintSystemCups);
  auto driver = cups_testing::NewDriver();
  driver->SetOption("address", "127.0.0.1");
  driver->SetOption("autorestart", "no");
  CupsQueue queue;
  queue.name = "p1";
  queue.state = kCupsPrinterStopped;
  CupsJob job;
  job.id = 3;
  job.queue = &queue;
  std::vector<std::function<int()>> actions = {
      [&] { return driver->CancelJob(&job); },    [&] { return driver->HoldJob(&job); },
      [&] { return driver->ReleaseJob(&job); },   [&] { return driver->StartQueue(&queue); },
      [&] { return driver->StopQueue(&queue); },  [&] { return driver->RejectJobs(&queue); },
      [&] { return driver->AcceptJobs(&queue); }, [&] { return driver->MoveJob(&queue, &job); },
  };
  for (size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(i);
    harness::MessageCapture messages;
    ResetPrintSystemFailureForTesting();
    EXPECT_EQ(actions[i](), 0);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{"Connection to CUPS server failed."});
    EXPECT_EQ(PrintSystemFailed(), 1);
  }
  EXPECT_EQ(driver->IsQueueStopped(&queue), 1);
  ReleasePrintSystem();
  ResetPrintSystemFailureForTesting();
}

}  // namespace
