#include "printsys/print_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/job.h"
#include "printsys/test_driver.h"
#include "runtime/print_system_id.h"

namespace lumivex {
namespace {

using harness::MessageCapture;
using testing_driver::TestDriver;

// Starts from no failures; restores the built-in records and selects none.
class PrintSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPrintSystemFailureForTesting(); }
  void TearDown() override {
    ReleasePrintSystem();
    for (int id = 1; id <= 3; ++id) InstallPrintSystemForTesting(id, nullptr);
  }
};

TEST_F(PrintSystemTest, TableHoldsTheThreeRecordsThenNone) {
  struct Row {
    int id;
    const char* name;
    std::uint32_t capabilities;
    std::array<int, 3> integers;
  };
  const Row rows[] = {{1, "CUPS", 0x1b7dbf, {25, 8, 0}},
                      {2, "LPRng", 0x4c558, {25, 10, 3}},
                      {3, "BSD LPR", 0x4c550, {14, 10, 3}}};
  PrintSystem* const* table = PrintSystemTable();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    ASSERT_NE(table[i], nullptr);
    EXPECT_EQ(table[i]->id(), rows[i].id);
    EXPECT_STREQ(table[i]->name(), rows[i].name);
    EXPECT_EQ(table[i]->capabilities(), rows[i].capabilities);
    EXPECT_EQ(table[i]->integers(), rows[i].integers);
  }
  EXPECT_EQ(table[3], nullptr);
  EXPECT_EQ(&CupsPrintSystem, table[0]);
  EXPECT_EQ(&LprngPrintSystem, table[1]);
  EXPECT_EQ(&BsdPrintSystem, table[2]);
}

TEST_F(PrintSystemTest, SelectionFindsOnlyIdsOneToThree) {
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    PrintSystem* record = SelectPrintSystem(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id(), id);
    EXPECT_EQ(CurrentPrintSystem(), record);
    EXPECT_EQ(CurrentPrintSystemId(), id);  // where the layers below read it
  }
  for (int id : {0, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12}) {
    SCOPED_TRACE(id);
    SelectPrintSystem(2);
    EXPECT_EQ(SelectPrintSystem(id), nullptr);
    EXPECT_EQ(CurrentPrintSystem(), nullptr);
    EXPECT_EQ(CurrentPrintSystemId(), 0);
  }
}

TEST_F(PrintSystemTest, SelectingClosesTheCurrentRecordFirst) {
  TestDriver cups(1, "CUPS"), lprng(2, "LPRng");
  InstallPrintSystemForTesting(1, &cups);
  InstallPrintSystemForTesting(2, &lprng);

  ASSERT_EQ(SelectPrintSystem(1), &cups);
  EXPECT_TRUE(cups.calls.empty());
  // The same id again: closed, then selected again.
  ASSERT_EQ(SelectPrintSystem(1), &cups);
  EXPECT_EQ(cups.calls, std::vector<std::string>{"Close"});
  ASSERT_EQ(SelectPrintSystem(2), &lprng);
  EXPECT_EQ(cups.calls, (std::vector<std::string>{"Close", "Close"}));
  // An unknown id still closes the current record and leaves none.
  EXPECT_EQ(SelectPrintSystem(7), nullptr);
  EXPECT_EQ(lprng.calls, std::vector<std::string>{"Close"});
  EXPECT_EQ(CurrentPrintSystem(), nullptr);
}

TEST_F(PrintSystemTest, ReleaseReturnsCloseResultOnce) {
  TestDriver bsd(3, "BSD LPR");
  bsd.close_result = 7;
  InstallPrintSystemForTesting(3, &bsd);
  EXPECT_EQ(ReleasePrintSystem(), 0);  // none current: calls nothing
  EXPECT_TRUE(bsd.calls.empty());
  SelectPrintSystem(3);
  EXPECT_EQ(CurrentPrintSystemId(), 3);
  EXPECT_EQ(ReleasePrintSystem(), 7);
  EXPECT_EQ(CurrentPrintSystem(), nullptr);
  EXPECT_EQ(CurrentPrintSystemId(), 0);
  EXPECT_EQ(ReleasePrintSystem(), 0);
  EXPECT_EQ(bsd.calls, std::vector<std::string>{"Close"});
}

TEST_F(PrintSystemTest, InstallingForTestingAcceptsOnlyTheThreeIds) {
  TestDriver driver(4, "gnu");
  EXPECT_FALSE(InstallPrintSystemForTesting(4, &driver));
  EXPECT_FALSE(InstallPrintSystemForTesting(0, &driver));
  EXPECT_EQ(SelectPrintSystem(4), nullptr);
}

// Failure counting: one message, at the tenth failure only.
TEST_F(PrintSystemTest, FailureStateCountsAndWarnsOnceAtTheTenth) {
  MessageCapture capture;
  // Without a current record nothing is noted, and nothing crashes.
  NotePrintSystemFailure();
  EXPECT_EQ(PrintSystemFailed(), 0);

  TestDriver cups(1, "CUPS");
  InstallPrintSystemForTesting(1, &cups);
  SelectPrintSystem(1);
  const std::string expected =
      "There seems to be some serious issues with your CUPS print system.\n"
      "Lumivex will not be able to work properly.";
  struct Step {
    int failures;  // total noted after this step
    int broken;
    size_t messages;
  };
  const Step steps[] = {{1, 0, 0}, {9, 0, 0}, {10, 1, 1}, {11, 1, 1}, {25, 1, 1}};
  int noted = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.failures);
    while (noted < step.failures) {
      NotePrintSystemFailure();
      ++noted;
    }
    EXPECT_EQ(PrintSystemFailed(), 1);
    EXPECT_EQ(PrintSystemBroken(), step.broken);
    ASSERT_EQ(capture.messages().size(), step.messages);
    if (step.messages) {
      EXPECT_EQ(capture.messages()[0], expected);
    }
    ClearPrintSystemFailure();
    EXPECT_EQ(PrintSystemFailed(), 0);
    EXPECT_EQ(PrintSystemBroken(), step.broken);  // the count stays
  }
  // Selecting or closing a driver does not touch the failure state.
  NotePrintSystemFailure();
  ReleasePrintSystem();
  EXPECT_EQ(PrintSystemFailed(), 1);
  EXPECT_EQ(PrintSystemBroken(), 1);
}

TEST_F(PrintSystemTest, FailureMessageNamesTheCurrentRecord) {
  MessageCapture capture;
  TestDriver bsd(3, "BSD LPR");
  InstallPrintSystemForTesting(3, &bsd);
  SelectPrintSystem(3);
  for (int i = 0; i < 10; ++i) NotePrintSystemFailure();
  ReleasePrintSystem();
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_NE(capture.messages()[0].find("your BSD LPR print system"), std::string::npos);
}

// A minimal driver overriding nothing shows the defaults a missing operation has.
struct BareDriver : PrintSystem {
  BareDriver() : PrintSystem(2, "bare", 0, {0, 0, 0}) {}
};

TEST_F(PrintSystemTest, MissingOperationsGiveTheirFailureValues) {
  MessageCapture capture;
  BareDriver driver;
  driver.Init();
  EXPECT_EQ(driver.Open(1), 0);
  EXPECT_STREQ(driver.GetQueueName(nullptr), "");
  EXPECT_STREQ(driver.GetQueueLocation(nullptr), "");
  EXPECT_STREQ(driver.GetQueueDescription(nullptr), "");
  EXPECT_EQ(driver.RestartServer(), 1);  // 0 would mean a restart happened
  EXPECT_EQ(driver.FindQueue("a"), nullptr);
  EXPECT_NE(driver.CompareQueueName(nullptr, "a"), 0);
  EXPECT_EQ(driver.FilterQueueOption(nullptr, "a", "b"), 1);  // the caller stores it
  EXPECT_EQ(driver.GetOption("address"), nullptr);
  EXPECT_EQ(driver.SubmitJob(nullptr, "/x", nullptr, 1, 50), 0);
  EXPECT_EQ(driver.OpenJobInput(0, nullptr, nullptr, 0), nullptr);
  int major = -1;
  EXPECT_EQ(driver.GetVersion(&major, nullptr, nullptr), 0);
  EXPECT_EQ(major, -1);
  // Each of them said so, naming the record and the operation.
  ASSERT_EQ(capture.messages().size(), 13u);
  EXPECT_EQ(capture.messages().front(), "bare Init is not available.");
  EXPECT_EQ(capture.messages().back(), "bare GetVersion is not available.");
}

// The CUPS record's own answer: the orientation words become the IPP option.
TEST_F(PrintSystemTest, CupsTurnsTheOrientationWordsIntoTheIppOption) {
  Queue queue;
  EXPECT_EQ(CupsPrintSystem.FilterQueueOption(&queue, "landscape", "false"), 0);
  EXPECT_STREQ(QueueOptionValue(&queue, "orientation-requested"), "4");
  EXPECT_EQ(CupsPrintSystem.FilterQueueOption(&queue, "portrait", nullptr), 0);
  EXPECT_STREQ(QueueOptionValue(&queue, "orientation-requested"), "3");
  EXPECT_EQ(CupsPrintSystem.FilterQueueOption(&queue, "Landscape", nullptr), 1);
  EXPECT_EQ(queue.option_count, 1);
}

int g_ipp_calls = 0;
int g_lp_calls = 0;
int SubmitIpp(Queue*, const char*, const char* const*, int, int) { return ++g_ipp_calls, 1; }
int SubmitLp(Queue*, const char*, const char* const*, int, int) { return ++g_lp_calls, 1; }

TEST_F(PrintSystemTest, CupsSubmissionSlotSwitchesAtRunTime) {
  auto& cups = static_cast<CupsDriver&>(CupsPrintSystem);
  cups.SetSubmitJob(SubmitIpp);
  EXPECT_EQ(CupsPrintSystem.SubmitJob(nullptr, nullptr, nullptr, 1, 50), 1);
  cups.SetSubmitJob(SubmitLp);
  EXPECT_EQ(CupsPrintSystem.SubmitJob(nullptr, nullptr, nullptr, 1, 50), 1);
  EXPECT_EQ(g_ipp_calls, 1);
  EXPECT_EQ(g_lp_calls, 1);
  cups.SetSubmitJob(nullptr);
}

TEST(JobSelection, SelectingTwiceCountsOnce) {
  Queue queue;
  Job job;
  job.queue = &queue;
  SelectJob(&job);
  SelectJob(&job);
  EXPECT_EQ(IsJobSelected(&job), 1);
  EXPECT_EQ(SelectedJobCount(&queue), 1);
  DeselectJob(&job);
  DeselectJob(&job);
  EXPECT_EQ(IsJobSelected(&job), 0);
  EXPECT_EQ(SelectedJobCount(&queue), 0);
}

}  // namespace
}  // namespace lumivex
