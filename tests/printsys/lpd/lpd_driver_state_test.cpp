// Each LPD driver object keeps its own settings and queues and reads names
// as its own flavour does, whatever another driver object does meanwhile.
// The printcap model is one per process: it serves the driver that read it
// last, and the driver that lets it go keeps no queue bound to it.
#include <gtest/gtest.h>

#include <memory>

#include "lpd_test_util.h"
#include "printsys/printcap/printcap.h"
#include "printsys/test_host.h"
#include "runtime/hosts.h"

using namespace lumivex;

namespace {

class LpdDriverState : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    PrintcapSelectFile("/etc/printcap");
    // Under BSD the indented line is an entry of its own, under LPRng a
    // further name of "other".
    harness::WriteFile("/etc/printcap", "lp:lp=/dev/lp0:\nother:lp=/dev/lp1:\n\t|later:\n");
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    BsdPrintSystem.Close();
    LprngPrintSystem.Close();
  }
  PrintSystem& lprng_ = LprngPrintSystem;
  PrintSystem& bsd_ = BsdPrintSystem;
};

TEST_F(LpdDriverState, TwoRecordsKeepTheirOwnFlavourSettingsAndQueues) {
  lprng_.Init();
  lprng_.SetOption("lpq", "/opt/lprng/lpq");
  lprng_.Open(0);
  bsd_.SetOption("lpq", "/opt/bsd/lpq");
  bsd_.SetOption("server", "bsdhost");
  bsd_.Open(0);

  // LPRng still reads "name@localhost" as the local queue.
  ASSERT_NE(lprng_.FindQueue("lp"), nullptr);
  EXPECT_EQ(lprng_.FindQueue("lp@localhost"), lprng_.FindQueue("lp"));
  EXPECT_EQ(lprng_.FindQueue("later"), lprng_.FindQueue("other"));
  EXPECT_STREQ(lprng_.GetOption("lpq"), "/opt/lprng/lpq");
  EXPECT_EQ(std::string(lprng_.GetOption("server")), GetHostName());
  EXPECT_STREQ(bsd_.GetOption("lpq"), "/opt/bsd/lpq");
  EXPECT_STREQ(bsd_.GetOption("server"), "bsdhost");
  EXPECT_EQ(lprng_.CountQueues(nullptr), 2);
  EXPECT_EQ(bsd_.CountQueues(nullptr), 0);
  EXPECT_EQ(bsd_.FirstQueue(), nullptr);
  EXPECT_EQ(bsd_.IsValidQueue(lprng_.FindQueue("lp")), 0);
  EXPECT_EQ(bsd_.FindQueue("lp"), nullptr);

  // A second object of the same flavour has settings of its own too.
  LprngDriver second;
  second.SetOption("lpq", "/opt/second/lpq");
  EXPECT_STREQ(lprng_.GetOption("lpq"), "/opt/lprng/lpq");
  EXPECT_EQ(second.FirstQueue(), nullptr);

  // Closing one leaves the other as it was, printcap entries included.
  bsd_.Close();
  EXPECT_EQ(bsd_.GetOption("lpq"), nullptr);
  EXPECT_STREQ(lprng_.GetOption("lpq"), "/opt/lprng/lpq");
  EXPECT_EQ(lprng_.CountQueues(nullptr), 2);
  EXPECT_STREQ(lprng_.GetQueueName(lprng_.FindQueue("later")), "other");
  EXPECT_STREQ(lprng_.GetQueueDevice(lprng_.FindQueue("lp")), "/dev/lp0");
}

TEST_F(LpdDriverState, ThePrintcapModelServesTheDriverThatReadItLast) {
  lprng_.Init();
  lprng_.Open(0);
  testing_driver::TestHost host;
  testing_driver::TestHost::Printer& bound = host.AddPrinter("lp", lprng_.FindQueue("lp"));
  ASSERT_NE(bound.queue, nullptr);

  // BSD reads the files again, as BSD reads them; LPRng lets its queues go.
  bsd_.Init();
  bsd_.Open(0);
  EXPECT_EQ(lprng_.FirstQueue(), nullptr);
  EXPECT_EQ(lprng_.CountQueues(nullptr), 0);
  EXPECT_EQ(bound.queue, nullptr);
  EXPECT_EQ(bsd_.CountQueues(nullptr), 3);
  ASSERT_NE(bsd_.FindQueue("later"), nullptr);
  EXPECT_NE(bsd_.FindQueue("later"), bsd_.FindQueue("other"));

  // The driver that does not hold the model leaves it alone when closed.
  lprng_.Close();
  EXPECT_EQ(bsd_.CountQueues(nullptr), 3);
  EXPECT_STREQ(bsd_.GetQueueName(bsd_.FindQueue("other")), "other");
  EXPECT_STREQ(bsd_.GetQueueDevice(bsd_.FindQueue("lp")), "/dev/lp0");

  // A re-read takes it back.
  lprng_.Init();
  EXPECT_EQ(lprng_.ReadQueues(), 0);
  EXPECT_EQ(bsd_.FirstQueue(), nullptr);
  EXPECT_EQ(lprng_.CountQueues(nullptr), 2);
  EXPECT_EQ(lprng_.FindQueue("later"), lprng_.FindQueue("other"));

  // A driver object that goes away takes the model it holds with it.
  {
    BsdDriver own;
    own.Init();
    EXPECT_EQ(own.CountQueues(nullptr), 3);
    EXPECT_EQ(lprng_.FirstQueue(), nullptr);
  }
  lprng_.Init();
  EXPECT_EQ(lprng_.CountQueues(nullptr), 2);
}

}  // namespace
