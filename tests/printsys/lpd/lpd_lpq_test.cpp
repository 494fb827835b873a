// lpq output into queue state and jobs, for both LPD flavours. The lines are
// those the real tools print (see the peer tests for the tools themselves).
#include <gtest/gtest.h>

#include "lpd_test_util.h"

using namespace lumivex;
using lpd_test::Jobs;
using lpd_test::Q;
using lpd_test::StartDriver;
using lpd_test::TextStream;

namespace {

const char kPrintcap[] = "lp|local:sd=/var/spool/lpd/lp:lp=/dev/lp0:\nother:sd=/x:lp=/dev/lp1:\n";

class LpqParsing : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void TearDown() override {
    if (harness::SandboxActive()) LprngPrintSystem.Close();
  }
};

TEST_F(LpqParsing, LprngAllQueuesAttachJobsToTheirSections) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  const std::string out =
      "Printer: lp@localhost 'local' (printing disabled)\n"
      " Queue: 4 printable jobs\n"
      " Server: no server active\n"
      " Status: printing job\n"
      " Rank   Owner/ID               Pr/Class Job Files                 Size Time\n"
      "1      root@localhost+51            Z    51 /etc/hostname            3 13:34:52\n"
      "2      nobody@localhost+49          A    49 my report.txt           23 13:34:52\n"
      "hold   root@localhost+53            M    53 held.ps                100 13:35:00\n"
      "done   root@localhost+40            A    40 old.ps                 100 13:30:00\n"
      "Printer: ghost@localhost\n"
      " Queue: 1 printable job\n"
      "1      root@localhost+77            A    77 ghost.txt                9 13:34:52\n"
      "Printer: other@localhost (spooling disabled)\n"
      " Queue: 1 printable job\n"
      "active root@localhost+60            C    60 big.ps                5000 13:36:00\n";
  for (int round = 0; round < 2; round++) {  // a second refresh lists each job once
    LPD_ParseLpq(TextStream(out), nullptr);
    LpdQueue* lp = Q(d, "lp");
    LpdQueue* other = Q(d, "other");
    EXPECT_EQ(Jobs(d, lp), "root/53/100/48/3 nobody/49/23/0/1 root/51/3/100/1");
    EXPECT_EQ(Jobs(d, other), "root/60/5000/8/2");
    EXPECT_EQ(std::string(d.GetJobName(d.FindJob(lp, 49))), "my report.txt");
    EXPECT_EQ(d.CountJobs(lp), 3);
    // "printing job" holds none of the words that set the state.
    EXPECT_EQ(lp->status, "printing job");
    EXPECT_EQ(d.GetQueueStatus(lp), kLpdPrintingDisabled);
    EXPECT_EQ(d.IsRejectingJobs(lp), 0);
    EXPECT_EQ(d.GetQueueStatus(other), 2 | kLpdSpoolingDisabled);
    EXPECT_TRUE(d.IsJobActive(d.FindJob(nullptr, 60)));
    EXPECT_EQ(d.FindJob(nullptr, 77), nullptr);  // section of an unknown queue
    EXPECT_EQ(d.FindJob(nullptr, 40), nullptr);  // done
    EXPECT_STREQ(d.GetJobStateText(d.FindJob(lp, 53)), "Suspended");
  }
}

TEST_F(LpqParsing, SelectedJobsStaySelectedAcrossRefreshes) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  const std::string out =
      "Printer: lp@localhost\n Rank Owner/ID Pr/Class Job Files Size Time\n"
      "1      root@localhost+51            A    51 a                3 13:34:52\n"
      "2      root@localhost+52            A    52 b                3 13:34:52\n";
  LpdQueue* lp = Q(d, "lp");
  LPD_ParseLpq(TextStream(out), lp);
  SelectJob(d.FindJob(lp, 52));
  EXPECT_EQ(SelectedJobCount(lp), 1);
  LPD_ParseLpq(TextStream(out), lp);
  EXPECT_EQ(IsJobSelected(d.FindJob(lp, 52)), 1);
  EXPECT_EQ(IsJobSelected(d.FindJob(lp, 51)), 0);
  EXPECT_EQ(SelectedJobCount(lp), 1);
  LPD_ParseLpq(TextStream("Printer: lp@localhost\n"), nullptr);
  EXPECT_EQ(d.CountJobs(lp), 0);
  EXPECT_EQ(SelectedJobCount(lp), 0);
}

class BsdLpqParsing : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void TearDown() override {
    if (harness::SandboxActive()) BsdPrintSystem.Close();
  }
};

TEST_F(BsdLpqParsing, ActiveJobIsProcessingOthersQueued) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  LPD_ParseLpq(TextStream("lp is ready and printing\n"
                          "Rank   Owner      Job  Files                                 Total Size\n"
                          "active root       12   file.txt                              1234 bytes\n"
                          "1st    nobody     13   a b.txt                               23 bytes\n"
                          "2nd    root       14   huge.ps                       3000000000 bytes\n"),
               lp);
  EXPECT_EQ(Jobs(d, lp), "root/14/2147483647/48/1 nobody/13/23/48/1 root/12/1234/48/2");
  EXPECT_EQ(d.IsJobActive(d.FindJob(lp, 12)), 1);
  EXPECT_EQ(std::string(d.GetJobName(d.FindJob(lp, 13))), "a b.txt");
  EXPECT_EQ(lp->status, "lp is ready and printing");
  EXPECT_EQ(d.GetQueueStatus(lp), 2);
}

// "queue is turned off": new jobs are refused, printing itself goes on.
TEST_F(BsdLpqParsing, TurnedOffQueueRejectsJobs) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  LPD_ParseLpq(TextStream("Warning: lp queue is turned off\nno entries\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 1);
  EXPECT_EQ(d.GetQueueStatus(lp) & kLpdPrintingDisabled, 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Rejecting jobs");
  // Both at once, as BSD lpq prints them after "lpc stop" and "lpc disable".
  LPD_ParseLpq(TextStream("Warning: lp queue is turned off\nprinting disabled\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 1);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Disabled / Rejecting jobs");
  // Without the warnings the queue takes jobs and prints again.
  LPD_ParseLpq(TextStream("no entries\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Accepting jobs");
}

// What BSD lpq prints for a queue stopped with "lpc stop", then started again.
TEST_F(BsdLpqParsing, StoppedQueueComesBackWhenStarted) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  LPD_ParseLpq(TextStream("Warning: lp is down: printing disabled\nno entries\n"), lp);
  EXPECT_EQ(d.GetQueueStatus(lp), 4);
  EXPECT_EQ(d.IsQueueStopped(lp), 1);
  LPD_ParseLpq(TextStream("no entries\n"), lp);
  EXPECT_EQ(d.GetQueueStatus(lp) & kLpdPrintingDisabled, 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Accepting jobs");
}

struct StatusCase {
  const char* text;
  int before;
  int after;
};

TEST_F(BsdLpqParsing, StatusTextToState) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  const StatusCase cases[] = {
      {"lp is ready and printing", 0, 2},
      {"Printing file x", 4, 2},
      {"printer stopped", 0, 3},
      {"printing disabled", 0, 4},
      {"lp queue is turned off", 4, 4 | kLpdSpoolingDisabled},
      {"waiting for printer", 3, 3},
      {"printing disabled", kLpdSpoolingDisabled, 4 | kLpdSpoolingDisabled},
  };
  for (const auto& c : cases) {
    lp->state = c.before;
    lp->status = c.text;
    LPD_UpdateStateFromStatus(lp);
    EXPECT_EQ(lp->state, c.after) << c.text;
  }
  // Lines too short or too long for any fixed offset.
  LPD_ParseLpq(TextStream("Warning: \n"), lp);
  EXPECT_EQ(lp->status, "");
  std::string longline(1000, 'x');
  LPD_ParseLpq(TextStream("Warning: " + longline + "\n"), lp);
  EXPECT_LT(lp->status.size(), 300u);
}

}  // namespace
