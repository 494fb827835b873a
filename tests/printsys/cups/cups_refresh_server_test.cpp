// The CUPS driver's queue and job refresh against a private cupsd seeded
// with lpadmin and lp, compared with what lpstat says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

class CupsRefreshServer : public cups_testing::ServerTest {
 protected:
  int Hold(const std::string& queue, const std::string& title) {
    return rig_.SubmitJob(queue, "hello\n", {"-H", "hold", "-t", title});
  }
  std::string Lpstat(std::vector<std::string> args) {
    args.insert(args.begin(), "lpstat");
    return rig_.Tool(args).out;
  }
  // The server may write its log line after the answer: wait a while.
  int AccessLogCountAtLeast(const std::string& text, int count) {
    for (int i = 0; i < 100 && rig_.AccessLogCount(text) < count; ++i) usleep(50000);
    return rig_.AccessLogCount(text);
  }
  CupsQueue* Record(const char* name) { return AsCups(driver_->FindQueue(name)); }
};

TEST_F(CupsRefreshServer, OpenReadsPrintersAndClassesWithMembersDescriptionsLocationsAndStates) {
  ASSERT_TRUE(rig_.AddQueue("front", {"-D", "Front desk", "-L", "Hall"}));
  ASSERT_TRUE(rig_.AddQueue("back", {"-D", "Back office", "-L", "Room 2"}));
  ASSERT_TRUE(rig_.AddClass("team", {"front", "back"}));
  ASSERT_EQ(rig_.Tool({"cupsreject", "back"}).exit_code, 0);
  ASSERT_EQ(rig_.Tool({"cupsdisable", "back"}).exit_code, 0);
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(PrintSystemFailed(), 0);

  EXPECT_EQ(driver_->CountQueues(nullptr), 2);
  Queue* front = driver_->FindQueue("FRONT");
  Queue* back = driver_->FindQueue("back");
  ASSERT_TRUE(front && back);
  EXPECT_STREQ(driver_->GetQueueName(front), "front");
  EXPECT_NE(driver_->CompareQueueName(front, "FRONT"), 0);
  EXPECT_STREQ(driver_->GetQueueDescription(front), "Front desk");
  EXPECT_STREQ(driver_->GetQueueLocation(front), "Hall");
  EXPECT_STREQ(driver_->GetQueueDevice(front), "capture:/front");
  EXPECT_STREQ(driver_->GetQueueKindText(front), "Local");
  EXPECT_STREQ(driver_->GetQueueStatusText(front), "Idle / Accepting jobs");
  EXPECT_EQ(driver_->GetQueueStatus(back), 4);
  EXPECT_EQ(driver_->IsQueueStopped(back), 1);
  EXPECT_EQ(driver_->IsRejectingJobs(back), 1);
  EXPECT_NE(Lpstat({"-p", "back"}).find("disabled"), std::string::npos);

  ASSERT_EQ(driver_->CountClasses(), 1);
  Queue* team = driver_->FirstClass();
  EXPECT_EQ(driver_->FindQueue("team"), team);
  EXPECT_EQ(driver_->IsClass(team), 1);
  EXPECT_EQ(driver_->CountMembers(team), 2);
  EXPECT_EQ(driver_->CountQueues(team), 2);
  EXPECT_EQ(driver_->NextClass(team), nullptr);
  // lpstat lists the members in the server's order; the walk goes the other way.
  EXPECT_NE(Lpstat({"-c", "team"}).find("\tfront\n\tback\n"), std::string::npos);
  EXPECT_EQ(driver_->FirstMember(team), back);
  EXPECT_EQ(driver_->NextMember(team), front);
  EXPECT_EQ(driver_->NextMember(team), nullptr);
  EXPECT_EQ(driver_->FindMember(team, "front"), front);
  EXPECT_EQ(driver_->FindMember(team, "FRONT"), nullptr);
  EXPECT_EQ(driver_->IsValidQueue(team), 1);
}

TEST_F(CupsRefreshServer, AnEmptyServerIsAnEmptyListAndSweepsWhatWasDeletedElsewhere) {
  testing_driver::TestHost host;
  ASSERT_TRUE(rig_.AddQueue("gone"));
  ASSERT_TRUE(rig_.AddClass("goneclass", {"gone"}));
  ASSERT_EQ(driver_->Open(0), 1);
  auto& printer = host.AddPrinter("gone", driver_->FindQueue("gone"));
  auto& by_class = host.AddPrinter("goneclass", driver_->FindQueue("goneclass"));
  ASSERT_TRUE(printer.queue && by_class.queue);
  ASSERT_EQ(rig_.Tool({"lpadmin", "-x", "goneclass"}).exit_code, 0);
  ASSERT_EQ(rig_.Tool({"lpadmin", "-x", "gone"}).exit_code, 0);
  harness::MessageCapture messages;
  // The server answers both lists with client-error-not-found.
  EXPECT_EQ(driver_->ReadQueues(), 1);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  EXPECT_EQ(driver_->CountQueues(nullptr), 0);
  EXPECT_EQ(driver_->CountClasses(), 0);
  // The configured printers stay, without a queue to point into freed memory.
  EXPECT_EQ(printer.queue, nullptr);
  EXPECT_EQ(by_class.queue, nullptr);
  EXPECT_EQ(PrintSystemFailed(), 0);
}

TEST_F(CupsRefreshServer, OpeningAnEmptyServerIsNoFailure) {
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_EQ(driver_->ReadQueues(), 1);
  EXPECT_EQ(PrintSystemFailed(), 0);
  EXPECT_EQ(PrintSystemBroken(), 0);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(CupsRefreshServer, JobsOfEveryQueueAndOfOneComeBackWithTheirSelection) {
  ASSERT_TRUE(rig_.AddQueue("p1"));
  ASSERT_TRUE(rig_.AddQueue("p2"));
  ASSERT_TRUE(rig_.AddClass("both", {"p1"}));
  int first = Hold("p1", "first");
  int second = Hold("p1", "second");
  Hold("p2", "third");
  int fourth = Hold("both", "fourth");
  ASSERT_TRUE(first && second && fourth);
  ASSERT_EQ(driver_->Open(0), 1);
  harness::MessageCapture messages;
  driver_->ReadJobs(nullptr);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  Queue* p1 = driver_->FindQueue("p1");
  Queue* both = driver_->FindClass("both");
  EXPECT_EQ(driver_->CountJobs(p1), 2);
  EXPECT_EQ(driver_->CountJobs(driver_->FindQueue("p2")), 1);
  EXPECT_EQ(driver_->CountJobs(both), 1);
  EXPECT_NE(Lpstat({"-o"}).find("both-" + std::to_string(fourth) + " "), std::string::npos);
  Job* job = driver_->FirstJob(p1);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(driver_->GetJobId(job), second);
  EXPECT_STREQ(driver_->GetJobName(job), "second");
  EXPECT_STREQ(driver_->GetJobUser(job), "root");
  EXPECT_STREQ(driver_->GetJobStateText(job), "Held");
  EXPECT_EQ(driver_->GetJobSize(job), 1024);
  EXPECT_EQ(driver_->GetQueueOfJob(job), p1);
  EXPECT_EQ(driver_->IsJobActive(job), 0);
  EXPECT_EQ(driver_->GetJobId(driver_->NextJob(job)), first);
  EXPECT_EQ(driver_->NextJob(driver_->NextJob(job)), nullptr);
  EXPECT_EQ(driver_->GetQueueOfJob(driver_->FindJob(nullptr, fourth)), both);

  SelectJob(job);
  driver_->ReadJobs(nullptr);
  EXPECT_EQ(SelectedJobCount(p1), 1);
  EXPECT_EQ(IsJobSelected(driver_->FindJob(p1, second)), 1);
  driver_->ReadJobs(p1);
  EXPECT_EQ(driver_->CountJobs(p1), 2);
  EXPECT_EQ(SelectedJobCount(p1), 1);
  EXPECT_EQ(driver_->CountJobs(both), 1);
  // Three of ours and lpstat's, all taken.
  EXPECT_EQ(AccessLogCountAtLeast("Get-Jobs successful-ok", 4), 4);
  EXPECT_EQ(rig_.AccessLogCount("Get-Jobs client-error"), 0);
}

TEST_F(CupsRefreshServer, AServerThatCannotBeReachedCountsAFailureAndKeepsTheLists) {
  ASSERT_TRUE(rig_.AddQueue("p"));
  ASSERT_EQ(driver_->Open(0), 1);
  rig_.Stop();
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->ReadQueues(), 0);
  EXPECT_EQ(PrintSystemFailed(), 1);
  EXPECT_EQ(driver_->CountQueues(nullptr), 1);
  // Marked failed: the job refresh asks nothing and counts nothing more.
  driver_->ReadJobs(nullptr);
  EXPECT_EQ(PrintSystemBroken(), 0);
  EXPECT_EQ(messages.messages(), std::vector<std::string>{"Connection to CUPS server failed."});
}

}  // namespace
