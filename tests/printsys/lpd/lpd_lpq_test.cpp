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
    lpd_test::Lpd(d).ParseLpq(TextStream(out), nullptr);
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
  lpd_test::Lpd(d).ParseLpq(TextStream(out), lp);
  SelectJob(d.FindJob(lp, 52));
  EXPECT_EQ(SelectedJobCount(lp), 1);
  lpd_test::Lpd(d).ParseLpq(TextStream(out), lp);
  EXPECT_EQ(IsJobSelected(d.FindJob(lp, 52)), 1);
  EXPECT_EQ(IsJobSelected(d.FindJob(lp, 51)), 0);
  EXPECT_EQ(SelectedJobCount(lp), 1);
  lpd_test::Lpd(d).ParseLpq(TextStream("Printer: lp@localhost\n"), nullptr);
  EXPECT_EQ(d.CountJobs(lp), 0);
  EXPECT_EQ(SelectedJobCount(lp), 0);
}

// A job's title is printed verbatim: one that reads like a status line is
// still a job, and the queue's state stays as lpq's own lines set it.
TEST_F(LpqParsing, JobTitlesAreNeverStatusLines) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  const std::string status = lp->status;
  lpd_test::Lpd(d).ParseLpq(
      TextStream(
          "Printer: lp@localhost 'local'\n"
          " Queue: 2 printable jobs\n"
          " Server: no server active\n"
          " Rank   Owner/ID               Pr/Class Job Files                 Size Time\n"
          "1      root@localhost+16            A    16 Warning: disabled        5 18:36:53\n"
          "2      root@localhost+17            A    17 x Warning: stopped       5 18:36:53\n"),
      lp);
  EXPECT_EQ(Jobs(d, lp), "root/17/5/0/1 root/16/5/0/1");
  EXPECT_STREQ(d.GetJobName(d.FindJob(lp, 16)), "Warning: disabled");
  EXPECT_EQ(lp->status, status);
  EXPECT_EQ(d.GetQueueStatus(lp), 0);
}

// Ids are ints: a line with a larger one is dropped rather than taken for
// another job; sizes keep 64 bits; control bytes never reach the records.
TEST_F(LpqParsing, NumbersAndTextsOfJobLines) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  lpd_test::Lpd(d).ParseLpq(
      TextStream("Printer: lp@localhost\n Rank Owner/ID Pr/Class Job Files Size Time\n"
                 "1 root@h+2147483647 A 2147483647 max 3000000000 13:34:52\n"
                 "2 root@h+2147483648 A 2147483648 over 5 13:34:52\n"
                 "3 root@h+4294967297 A 4294967297 wraps 5 13:34:52\n"
                 "4 root@h+5 A 5 huge 99999999999999999999999 13:34:52\n"
                 "5 ro\x07ot@h+6 A 6 a\x1b[2Jb\x7f\tc 7 13:34:52\n"),
      lp);
  EXPECT_EQ(Jobs(d, lp), "ro?ot/6/7/0/1 root/2147483647/3000000000/0/1");
  EXPECT_EQ(d.GetJobSize(d.FindJob(lp, 2147483647)), 2147483647);
  EXPECT_STREQ(d.GetJobName(d.FindJob(lp, 6)), "a?[2Jb??c");
  EXPECT_EQ(d.FindJob(lp, 1), nullptr);
  EXPECT_EQ(d.FindJob(lp, 5), nullptr);
}

// Under "lpq -a" each queue gets back the selections of its own jobs only.
TEST_F(LpqParsing, SelectionsBelongToTheirQueue) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  const std::string out =
      "Printer: lp@localhost\n Rank Owner/ID Pr/Class Job Files Size Time\n"
      "1      root@localhost+51            A    51 a                3 13:34:52\n"
      "Printer: other@localhost\n Rank Owner/ID Pr/Class Job Files Size Time\n"
      "1      root@localhost+51            A    51 b                3 13:34:52\n"
      "2      root@localhost+52            A    52 c                3 13:34:52\n";
  lpd_test::Lpd(d).ParseLpq(TextStream(out), nullptr);
  LpdQueue* lp = Q(d, "lp");
  LpdQueue* other = Q(d, "other");
  SelectJob(d.FindJob(lp, 51));
  SelectJob(d.FindJob(other, 52));
  lpd_test::Lpd(d).ParseLpq(TextStream(out), nullptr);
  EXPECT_EQ(IsJobSelected(d.FindJob(lp, 51)), 1);
  EXPECT_EQ(IsJobSelected(d.FindJob(other, 51)), 0);
  EXPECT_EQ(IsJobSelected(d.FindJob(other, 52)), 1);
  EXPECT_EQ(SelectedJobCount(lp), 1);
  EXPECT_EQ(SelectedJobCount(other), 1);
}

// A queue that rejects jobs still does after a refresh whose status line
// sets the state word.
TEST_F(LpqParsing, RejectingQueueStaysRejectingWhenStatusSetsTheState) {
  PrintSystem& d = StartDriver(kPrintSystemLprng, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  for (const char* status :
       {" Status: printer stopped\n", " Status: Printing job 5\n", " Status: disabled\n"}) {
    lpd_test::Lpd(d).ParseLpq(
        TextStream(std::string("Printer: lp@localhost 'local' (spooling disabled)\n") + status),
        lp);
    EXPECT_EQ(d.IsRejectingJobs(lp), 1) << status;
    lpd_test::Lpd(d).ParseLpq(
        TextStream(std::string("Printer: lp@localhost 'local' (spooling disabled)\n") + status),
        lp);
    EXPECT_EQ(d.IsRejectingJobs(lp), 1) << status;
  }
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
  lpd_test::Lpd(d).ParseLpq(
      TextStream("lp is ready and printing\n"
                 "Rank   Owner      Job  Files                                 Total Size\n"
                 "active root       12   file.txt                              1234 bytes\n"
                 "1st    nobody     13   a b.txt                               23 bytes\n"
                 "2nd    root       14   huge.ps                       3000000000 bytes\n"),
      lp);
  EXPECT_EQ(Jobs(d, lp), "root/14/3000000000/48/1 nobody/13/23/48/1 root/12/1234/48/2");
  EXPECT_EQ(d.IsJobActive(d.FindJob(lp, 12)), 1);
  EXPECT_EQ(std::string(d.GetJobName(d.FindJob(lp, 13))), "a b.txt");
  EXPECT_EQ(lp->status, "lp is ready and printing");
  EXPECT_EQ(d.GetQueueStatus(lp), 2);
}

// "queue is turned off": new jobs are refused, printing itself goes on.
TEST_F(BsdLpqParsing, TurnedOffQueueRejectsJobs) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  lpd_test::Lpd(d).ParseLpq(TextStream("Warning: lp queue is turned off\nno entries\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 1);
  EXPECT_EQ(d.GetQueueStatus(lp) & kLpdPrintingDisabled, 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Rejecting jobs");
  // Both at once, as BSD lpq prints them after "lpc stop" and "lpc disable".
  lpd_test::Lpd(d).ParseLpq(TextStream("Warning: lp queue is turned off\nprinting disabled\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 1);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Disabled / Rejecting jobs");
  // Without the warnings the queue takes jobs and prints again.
  lpd_test::Lpd(d).ParseLpq(TextStream("no entries\n"), lp);
  EXPECT_EQ(d.IsRejectingJobs(lp), 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Accepting jobs");
}

// What BSD lpq prints for a queue stopped with "lpc stop", then started again.
TEST_F(BsdLpqParsing, StoppedQueueComesBackWhenStarted) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  lpd_test::Lpd(d).ParseLpq(TextStream("Warning: lp is down: printing disabled\nno entries\n"), lp);
  EXPECT_EQ(d.GetQueueStatus(lp), 4);
  EXPECT_EQ(d.IsQueueStopped(lp), 1);
  lpd_test::Lpd(d).ParseLpq(TextStream("no entries\n"), lp);
  EXPECT_EQ(d.GetQueueStatus(lp) & kLpdPrintingDisabled, 0);
  EXPECT_STREQ(d.GetQueueStatusText(lp), "Enabled / Accepting jobs");
}

TEST_F(BsdLpqParsing, JobTitlesAreNeverStatusLines) {
  PrintSystem& d = StartDriver(kPrintSystemBsd, kPrintcap);
  LpdQueue* lp = Q(d, "lp");
  lpd_test::Lpd(d).ParseLpq(
      TextStream("lp is ready\n"
                 "Rank   Owner      Job  Files                                 Total Size\n"
                 "1st    root       0    Warning: disabled                     5 bytes\n"
                 "2nd    root       1    Warning: lp is down: printing disabled 5 bytes\n"
                 "Warning: turned off\n"),
      lp);
  EXPECT_EQ(Jobs(d, lp), "root/1/5/48/1 root/0/5/48/1");
  EXPECT_STREQ(d.GetJobName(d.FindJob(lp, 0)), "Warning: disabled");
  EXPECT_EQ(lp->status, "lp is ready");
  EXPECT_EQ(d.GetQueueStatus(lp), 0);
  EXPECT_EQ(d.IsRejectingJobs(lp), 0);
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
    LpdDriver::UpdateStateFromStatus(lp);
    EXPECT_EQ(lp->state, c.after) << c.text;
  }
  // Lines too short or too long for any fixed offset.
  lpd_test::Lpd(d).ParseLpq(TextStream("Warning: \n"), lp);
  EXPECT_EQ(lp->status, "");
  std::string longline(1000, 'x');
  lpd_test::Lpd(d).ParseLpq(TextStream("Warning: " + longline + "\n"), lp);
  EXPECT_LT(lp->status.size(), 300u);
}

}  // namespace
